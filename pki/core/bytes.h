#pragma once
// Byte strings of the library and the views it reads outside data through.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pki {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace pki
