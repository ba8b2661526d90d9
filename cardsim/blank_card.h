#pragma once
// A card as it leaves the factory: identity and capacity, no file system yet.
#include <array>
#include <cstdint>

#include "cardsim/card_model.h"

namespace cardsim {

struct BlankCardOptions {
  uint8_t cos_version = 0x41;  // 0x40: the driver chains CBC itself; 0x41: the card does
  std::array<uint8_t, 8> serial{};
  uint16_t total_kb = 32;
  bool response_chaining = false;
};

Card MakeBlankCard(const BlankCardOptions& options);

// ISO 7816-3 answer to reset: direct convention, T=1, ten historical bytes "QG-VCARD",
// the image format version and the COS version, then the check byte.
Bytes MakeAtr(uint8_t cos_version);

}  // namespace cardsim
