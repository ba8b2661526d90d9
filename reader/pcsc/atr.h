#pragma once
// Reading an answer to reset (ISO/IEC 7816-3, section 8.2).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reader {

// The historical bytes; nullopt when the ATR is cut short.
std::optional<std::vector<uint8_t>> HistoricalBytes(const std::vector<uint8_t>& atr);

// The serial number of a card that has none of its own: the last eight historical bytes,
// zero-padded on the left when there are fewer (the last eight ATR bytes if it cannot be read).
std::array<uint8_t, 8> SerialFromAtr(const std::vector<uint8_t>& atr);

}  // namespace reader
