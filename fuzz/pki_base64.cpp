// The PKI library's base64 through its C interface, as the service calls it with request text:
// decoding any bytes and encoding any bytes, every buffer of the length protocol guarded.
// OpenSSL is the reference: canonical base64 (RFC 4648 section 4, zero bits under the padding)
// decodes to what OpenSSL decodes it to, anything else is refused, and encoding is OpenSSL's.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pki/eblpkiapi.h"

#include "fuzz/check.h"
#include "fuzz/pki_buffers.h"

namespace {

constexpr int32_t kBase64Error = -140107;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool Canonical(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const size_t pad = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
  if (pad > 2) return false;
  const std::string_view body = text.substr(0, text.size() - pad);
  if (body.find_first_not_of(kAlphabet) != std::string_view::npos) return false;
  if (pad == 0) return true;
  const size_t last = kAlphabet.find(body.back());
  return (last & (pad == 1 ? 0x03 : 0x0F)) == 0;  // the bits under the padding
}

std::string ReferenceDecode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  FUZZ_CHECK(n >= 0);
  out.resize(static_cast<size_t>(n) - (text.size() - std::min(text.size(), text.find_last_not_of('=') + 1)));
  return out;
}

std::string ReferenceEncode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Encode(std::string_view bytes) {
  const PkiResult encoded = FetchPki(
      [&](PkiData* out) {
        return pkiBase64Encode(static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), out);
      },
      true);
  FUZZ_CHECK(encoded.code == 0);
  return encoded.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const PkiResult decoded =
      FetchPki([&](PkiData* out) { return pkiBase64Decode(static_cast<uint32_t>(size), data, out); }, false);
  if (Canonical(input)) {
    FUZZ_CHECK(decoded.code == 0);
    FUZZ_CHECK(decoded.bytes == ReferenceDecode(input));
    FUZZ_CHECK(Encode(decoded.bytes) == input);
  } else {
    FUZZ_CHECK(decoded.code == kBase64Error);
  }

  const std::string encoded = Encode(input);
  FUZZ_CHECK(encoded == ReferenceEncode(input));
  return 0;
}
