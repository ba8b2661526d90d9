#pragma once
// Random bytes from the card, eight per GET CHALLENGE. Stateless.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint32_t kChallengeLength = 8;

class CRandomGen {
 public:
  // Fills ulRandomLen bytes of pucRandom. Any refusal, and an answer shorter than needed, gives
  // kResultRandomRefused; the bytes already copied stay.
  uint32_t GenerateRandom(DEVHANDLE hDevice, uint8_t* pucRandom, uint32_t ulRandomLen);
};

}  // namespace ostrelic
