// Base64 decoding of any text: never past the input, and whatever decodes encodes back to it.
#include <cstdlib>

#include "pki/core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = pki::Base64Decode(text);
  if (decoded && pki::Base64Encode(*decoded) != text) std::abort();
  return 0;
}
