#pragma once
// Takes the values a fuzz target needs from its input, front to back. An exhausted input reads
// as zeros, so every input drives the target somewhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : bytes_(data, size) {}

  size_t remaining() const { return bytes_.size(); }

  uint8_t u8() {
    if (bytes_.empty()) return 0;
    const uint8_t value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }
  uint16_t be16() {
    const uint8_t high = u8();
    return static_cast<uint16_t>(high << 8 | u8());
  }
  uint32_t be32() {
    const uint32_t high = be16();
    return high << 16 | be16();
  }
  // Up to n bytes: fewer when the input ends first.
  std::span<const uint8_t> take(size_t n) {
    const std::span<const uint8_t> taken = bytes_.first(std::min(n, bytes_.size()));
    bytes_ = bytes_.subspan(taken.size());
    return taken;
  }
  std::span<const uint8_t> rest() { return take(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
};
