/*
 * Cuts a replay byte string into its records, each a two-byte big-endian length followed by that
 * many bytes.
 */
#include "reader/scripted/replay_records.h"

namespace reader {

std::vector<std::vector<uint8_t>> SplitReplayRecords(std::span<const uint8_t> bytes) {
  std::vector<std::vector<uint8_t>> records;
  while (bytes.size() >= 2) {
    // The length is the high byte shifted up by 8, then the low byte: 0x01 0x02 gives 258, so one
    // record holds at most 65535 bytes.
    const std::size_t length = static_cast<std::size_t>(bytes[0]) << 8 | bytes[1];
    bytes = bytes.subspan(2);
    // A length greater than the bytes left ends the loop, so the record is dropped along with
    // anything after it; the same happens when a single byte is left.
    if (length > bytes.size()) break;
    records.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    bytes = bytes.subspan(length);
  }
  return records;
}

}  // namespace reader
