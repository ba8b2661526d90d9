/*
 * Walks an ATR's groups of interface bytes to find where the historical bytes start, then derives
 * an eight-byte serial from their tail.
 */
#include "reader/pcsc/atr.h"

#include <algorithm>
#include <bitset>

namespace reader {

std::optional<std::vector<uint8_t>> HistoricalBytes(const std::vector<uint8_t>& atr) {
  if (atr.size() < 2) return std::nullopt;
  // Example: for 3B021415, T0 is 02, so there are two historical bytes. Its high nibble is 0, so
  // there are no interface bytes, pos stays 2 and the result is 1415.
  std::size_t historical = atr[1] & 0x0F;
  uint8_t indicator = atr[1];  // T0, then each TDi: the high nibble says which bytes follow
  std::size_t pos = 2;
  while (true) {
    // Each set bit of the high nibble announces one of TAi, TBi, TCi and TDi.
    std::size_t interface_bytes = std::bitset<4>(indicator >> 4).count();
    bool more = (indicator & 0x80) != 0;
    if (pos + interface_bytes > atr.size()) return std::nullopt;
    pos += interface_bytes;
    if (!more) break;
    indicator = atr[pos - 1];  // TDi is the last of the group
  }
  // A trailing TCK, if present, is left out because only the counted historical bytes are taken.
  if (pos + historical > atr.size()) return std::nullopt;
  return std::vector<uint8_t>(atr.begin() + static_cast<std::ptrdiff_t>(pos),
                              atr.begin() + static_cast<std::ptrdiff_t>(pos + historical));
}

std::array<uint8_t, 8> SerialFromAtr(const std::vector<uint8_t>& atr) {
  std::vector<uint8_t> source = HistoricalBytes(atr).value_or(atr);
  std::array<uint8_t, 8> serial{};
  std::size_t n = std::min<std::size_t>(source.size(), serial.size());
  // Right-aligned: for historical bytes 1415, the serial is 00 00 00 00 00 00 14 15.
  std::copy(source.end() - static_cast<std::ptrdiff_t>(n), source.end(), serial.end() - static_cast<std::ptrdiff_t>(n));
  return serial;
}

}  // namespace reader
