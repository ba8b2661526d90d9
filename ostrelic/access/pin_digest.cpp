/*
 * Hashes the whole 32-byte PIN field with OpenSSL's MD5 into 16 bytes, zeroing the output on any
 * failure and wiping the scratch buffer.
 */
#include "ostrelic/access/pin_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace ostrelic {

bool PinDigest(const uint8_t (&field)[kPinFieldLength], uint8_t (&digest)[kPinDigestLength]) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool made = EVP_Digest(field, sizeof field, out, &length, EVP_md5(), nullptr) == 1 && length == sizeof digest;
  for (std::size_t i = 0; i < sizeof digest; ++i) digest[i] = made ? out[i] : 0;
  OPENSSL_cleanse(out, sizeof out);
  return made;
}

}  // namespace ostrelic
