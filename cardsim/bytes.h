#pragma once
// Byte helpers of the virtual card: named big-endian accessors, hex text, one bounds-checked
// reader for bytes that come from outside (commands, image files).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardsim {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline uint16_t LoadBe16(ByteView b, std::size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
inline void StoreBe16(std::span<uint8_t> b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v & 0xFF);
}
inline void AppendBe16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

std::string ToHex(ByteView bytes);
// Upper- or lower-case hex without separators; nullopt for an odd length or a non-hex digit.
std::optional<Bytes> FromHex(std::string_view text);

// Reads outside bytes front to back; every read is checked, a short input fails the reader
// instead of reading past the end.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }

  uint8_t u8() {
    if (!need(1)) return 0;
    return bytes_[pos_++];
  }
  uint16_t be16() {
    if (!need(2)) return 0;
    uint16_t v = LoadBe16(bytes_, pos_);
    pos_ += 2;
    return v;
  }
  ByteView take(std::size_t n) {
    if (!need(n)) return {};
    ByteView v = bytes_.subspan(pos_, n);
    pos_ += n;
    return v;
  }
  ByteView rest() { return take(remaining()); }

 private:
  bool need(std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) ok_ = false;
    return ok_;
  }

  ByteView bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace cardsim
