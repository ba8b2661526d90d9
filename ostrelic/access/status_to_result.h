#pragma once
#include <cstdint>

namespace ostrelic {

inline constexpr uint32_t kStatusSuccess = 0x9000;

// The result code of a card status word (SW1 in the high byte): 0 for 90 00, otherwise a refusal.
uint32_t StatusToResult(uint32_t status);

}  // namespace ostrelic
