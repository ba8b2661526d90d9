/*
 * Splits a short command APDU into header, optional P3, Lc data and trailing Le, and rejects every
 * other shape; ResponseLimit turns a trailing Le into a byte count.
 */
#include "cardsim/apdu.h"

namespace cardsim {

std::optional<std::size_t> Command::ResponseLimit() const {
  // A trailing Le of 00 means 256, so 00 yields 256 and 10 yields 16.
  if (has_trailing_le) return trailing_le == 0 ? 256 : trailing_le;
  return std::nullopt;
}

std::optional<Command> ParseCommand(ByteView apdu) {
  ByteReader in(apdu);
  Command c;
  c.cla = in.u8();
  c.ins = in.u8();
  c.p1 = in.u8();
  c.p2 = in.u8();
  if (!in.ok()) return std::nullopt;
  if (in.remaining() == 0) return c;
  c.has_p3 = true;
  c.p3 = in.u8();
  if (in.remaining() == 0) return c;
  // Extended lengths (P3 = 00 followed by more bytes) are not spoken by this card.
  if (c.p3 == 0) return std::nullopt;
  c.data = in.take(c.p3);
  if (!in.ok()) return std::nullopt;
  // A single byte left after the data is a case-4 Le; two or more leftover bytes fail the parse.
  if (in.remaining() == 1) {
    c.has_trailing_le = true;
    c.trailing_le = in.u8();
  }
  if (in.remaining() != 0) return std::nullopt;
  return c;
}

}  // namespace cardsim
