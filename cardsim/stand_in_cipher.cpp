/*
 * Runs one 16-byte block through OpenSSL's SM4 in ECB mode without padding, either encrypting or
 * decrypting; any OpenSSL failure, a short key or a wrong block size aborts the process instead of
 * returning.
 */
#include "cardsim/stand_in_cipher.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace cardsim {
namespace {

Block Run(ByteView key, ByteView block, int encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  Block out{};
  int len = 0;
  // SM4 reads only the first 16 key bytes, so longer keys are accepted and their tail ignored.
  if (!ctx || key.size() < 16 || block.size() != 16 ||
      EVP_CipherInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, key.data(), nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &len, block.data(), 16) != 1 || len != 16)
    std::abort();
  return out;
}

}  // namespace

Block StandInEncrypt(ByteView key, ByteView block) { return Run(key, block, 1); }
Block StandInDecrypt(ByteView key, ByteView block) { return Run(key, block, 0); }

}  // namespace cardsim
