/*
 * Cuts length-prefixed messages off a received byte stream and builds them for sending, with the
 * length as two big-endian bytes.
 */
#include "tools/vpcd_card/vpcd_frames.h"

namespace vpcd {

std::optional<Bytes> TakeMessage(Bytes& buffer) {
  if (buffer.size() < 2) return std::nullopt;
  std::size_t length = (std::size_t{buffer[0]} << 8) | buffer[1];
  // Size is at least 2 here, so the subtraction cannot wrap; {0x00,0x01} has 0 of 1 announced
  // bytes, giving nullopt.
  if (buffer.size() - 2 < length) return std::nullopt;
  Bytes message(buffer.begin() + 2, buffer.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  buffer.erase(buffer.begin(), buffer.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  return message;
}

std::optional<Bytes> Frame(const Bytes& payload) {
  if (payload.size() > 0xFFFF) return std::nullopt;
  Bytes out = {static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size() & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace vpcd
