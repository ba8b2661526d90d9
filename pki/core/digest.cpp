/*
 * Turns the digest numbers callers pass into SHA-1 or SHA-256, hashes with OpenSSL, and lays out
 * the PKCS#1 v1.5 block that a raw private-key operation signs. The functions share no state: a
 * signer hashes with Digest, then hands that hash and the modulus length to Pkcs1SignatureBlock.
 */
#include "pki/core/digest.h"

#include <openssl/obj_mac.h>

#include <array>

namespace pki {
namespace {

// DigestInfo prefixes from RFC 8017, section 9.2, note 1.
constexpr std::array<uint8_t, 15> kSha1Prefix = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                                 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr std::array<uint8_t, 19> kSha256Prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                   0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

}  // namespace

std::optional<DigestKind> DigestFromNumber(int32_t number) {
  switch (number) {
    case 1: return DigestKind::kSha1;
    case 2: return DigestKind::kSha256;
    default: return std::nullopt;
  }
}

// Any kind other than kSha1 gives SHA-256, and DigestNid below follows the same rule.
const EVP_MD* DigestMd(DigestKind kind) { return kind == DigestKind::kSha1 ? EVP_sha1() : EVP_sha256(); }

int DigestNid(DigestKind kind) { return kind == DigestKind::kSha1 ? NID_sha1 : NID_sha256; }

Bytes Digest(DigestKind kind, ByteView data) {
  Bytes out(static_cast<size_t>(EVP_MD_get_size(DigestMd(kind))));
  unsigned int length = 0;
  // An OpenSSL failure gives an empty result, and callers test for that.
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, DigestMd(kind), nullptr) != 1) return {};
  out.resize(length);
  return out;
}

Bytes Pkcs1SignatureBlock(DigestKind kind, ByteView digest, size_t modulusBytes) {
  const ByteView prefix = kind == DigestKind::kSha1 ? ByteView(kSha1Prefix) : ByteView(kSha256Prefix);
  const size_t infoLength = prefix.size() + digest.size();
  // At least eight bytes of FF padding (RFC 8017, section 9.2, step 3).
  if (modulusBytes < infoLength + 11) return {};
  Bytes block(modulusBytes, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  // The DigestInfo sits at the very end. For example, SHA-256 in a 128-byte modulus takes 19 + 32
  // = 51 bytes starting at 77, so the 00 separator is at 76 and FF fills bytes 2 to 75.
  const size_t infoStart = modulusBytes - infoLength;
  block[infoStart - 1] = 0x00;
  std::copy(prefix.begin(), prefix.end(), block.begin() + static_cast<std::ptrdiff_t>(infoStart));
  std::copy(digest.begin(), digest.end(), block.begin() + static_cast<std::ptrdiff_t>(infoStart + prefix.size()));
  return block;
}

}  // namespace pki
