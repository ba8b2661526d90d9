#pragma once
// Splits a replay file: records of a two-byte length (high byte first) and that many bytes.
#include <cstdint>
#include <span>
#include <vector>

namespace reader {

// A truncated last record is dropped, so any byte string gives a usable script.
std::vector<std::vector<uint8_t>> SplitReplayRecords(std::span<const uint8_t> bytes);

}  // namespace reader
