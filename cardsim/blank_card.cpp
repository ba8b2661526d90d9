#include "cardsim/blank_card.h"

namespace cardsim {

Bytes MakeAtr(uint8_t cos_version) {
  // TS 3B; T0 8A: TD1 follows, ten historical bytes; TD1 01: T=1, nothing more.
  Bytes atr = {0x3B, 0x8A, 0x01, 'Q', 'G', '-', 'V', 'C', 'A', 'R', 'D', 0x01, cos_version};
  uint8_t check = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) check = static_cast<uint8_t>(check ^ atr[i]);
  atr.push_back(check);
  return atr;
}

Card MakeBlankCard(const BlankCardOptions& options) {
  Card card;
  card.cos_version = options.cos_version;
  card.serial = options.serial;
  card.atr = MakeAtr(options.cos_version);
  card.total_kb = options.total_kb;
  card.response_chaining = options.response_chaining;
  return card;
}

}  // namespace cardsim
