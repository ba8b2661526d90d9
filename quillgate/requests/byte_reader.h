#pragma once
// The one reader for bytes from outside: every read is checked against what is there, and a
// short read fails instead of running past the data.
#include <cstddef>
#include <cstdint>
#include <optional>

class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t count) : data_(data), count_(count) {}

  size_t remaining() const { return count_ - position_; }
  size_t position() const { return position_; }

  std::optional<std::uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return data_[position_++];
  }
  // Big-endian, as WebSocket lengths are (RFC 6455 section 5.2).
  std::optional<std::uint64_t> be(size_t bytes) {
    if (remaining() < bytes) return std::nullopt;
    std::uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | data_[position_++];
    return value;
  }
  // The next n bytes, or null when fewer are left.
  const unsigned char* take(size_t n) {
    if (remaining() < n) return nullptr;
    const unsigned char* at = data_ + position_;
    position_ += n;
    return at;
  }

 private:
  const unsigned char* data_;
  size_t count_;
  size_t position_ = 0;
};
