#pragma once
// OpenSSL on the test side: software RSA keys and checks of what the card computed.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "cardsim/bytes.h"

namespace cardsim::testing {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline PkeyPtr GenerateSoftwareKey(unsigned bits = 1024) {
  return PkeyPtr(EVP_RSA_gen(bits), EVP_PKEY_free);
}

inline Bytes KeyParam(const EVP_PKEY* key, const char* name, std::size_t width) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  Bytes out(width);
  BN_bn2binpad(bn, out.data(), static_cast<int>(width));
  BN_free(bn);
  return out;
}

// A public key from modulus and exponent (big-endian).
inline PkeyPtr PublicKeyFrom(const Bytes& n, const Bytes& e) {
  BIGNUM* bn_n = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* bn_e = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn_n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, bn_e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn_n);
  BN_free(bn_e);
  return PkeyPtr(key, EVP_PKEY_free);
}

// Encrypts (public key) or decrypts (private key) one block with the given padding.
inline Bytes SoftwareRsa(EVP_PKEY* key, bool encrypt, int padding, const Bytes& in) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  Bytes out(512);
  std::size_t len = out.size();
  int ok = encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx);
  if (ok == 1) ok = EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
  if (ok == 1)
    ok = encrypt ? EVP_PKEY_encrypt(ctx, out.data(), &len, in.data(), in.size())
                 : EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size());
  EVP_PKEY_CTX_free(ctx);
  out.resize(ok == 1 ? len : 0);
  return out;
}

// PKCS#1 v1.5 signature check (RFC 8017, section 8.2.2) of a SHA-256 signature.
inline bool VerifySha256Signature(EVP_PKEY* key, const std::string& message, const Bytes& signature) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  int ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key);
  if (ok == 1)
    ok = EVP_DigestVerify(md, signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size());
  EVP_MD_CTX_free(md);
  return ok == 1;
}

// The 128-byte block a signer hands to the raw private-key operation: EMSA-PKCS1-v1_5 of a
// SHA-256 digest (RFC 8017, section 9.2).
inline Bytes Pkcs1Sha256Block(const std::string& message) {
  static const uint8_t kDigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(message.data(), message.size(), digest, &len, EVP_sha256(), nullptr);
  Bytes block(128, 0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  std::size_t t = sizeof kDigestInfo + 32;
  block[128 - t - 1] = 0x00;
  std::copy(kDigestInfo, kDigestInfo + sizeof kDigestInfo, block.begin() + static_cast<std::ptrdiff_t>(128 - t));
  std::copy(digest, digest + 32, block.end() - 32);
  return block;
}

}  // namespace cardsim::testing
