#pragma once
// A short command APDU as the card sees it. As on a card of this kind, the fifth byte (P3) is
// Lc or Le depending on the instruction: the parser keeps it and each command reads it its way.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cardsim/bytes.h"

namespace cardsim {

struct Command {
  uint8_t cla = 0;
  uint8_t ins = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  bool has_p3 = false;   // false for a four-byte command (ISO case 1)
  uint8_t p3 = 0;
  ByteView data;         // the Lc data bytes; empty when P3 is an Le
  bool has_trailing_le = false;  // ISO case 4: Le after the data
  uint8_t trailing_le = 0;

  uint16_t p1p2() const { return static_cast<uint16_t>((p1 << 8) | p2); }
  // Le of a command that sends no data: P3, where 00 means 256.
  std::size_t ExpectedLength() const { return has_p3 && p3 != 0 ? p3 : 256; }
  // The number of response bytes the terminal accepts; nullopt when it named none.
  std::optional<std::size_t> ResponseLimit() const;
};

// nullopt when the bytes are no well-formed short APDU (the card answers 67 00).
std::optional<Command> ParseCommand(ByteView apdu);

}  // namespace cardsim
