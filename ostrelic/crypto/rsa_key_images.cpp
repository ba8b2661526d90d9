// PKCS#1 DER keys to and from the card's key-file layouts. OpenSSL only takes keys apart and puts
// a public key together; no RSA arithmetic runs here. The RSA-object interface is deprecated in
// OpenSSL 3 but still does exactly this job, so its warnings are silenced for this file alone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"

namespace ostrelic {
namespace {

constexpr uint8_t kPubHeader[] = {0xC1, 0x06, 0xC0, 0x08, 0x13, 0x00, 0x00, 0x02};
constexpr uint8_t kPubModulusTag[] = {0xC1, 0x81, 0x00};
constexpr uint8_t kPubExponentTag[] = {0xC1, 0x05, 0x00};
constexpr std::size_t kPubExponentTagOffset = 139;
constexpr std::size_t kExponentBytes = 3;  // the only width the file has room for after its 00

constexpr uint8_t kPriHeader[] = {0xC2, 0x06, 0xC1, 0x08, 0x13, 0x00, 0x00, 0x05};
constexpr uint8_t kPriValueTag[] = {0xC2, 0x41, 0x00};
constexpr std::size_t kCrtLength = kModulusLength / 2;
// Tag offsets of q, p, q^-1 mod p, d mod (q-1), d mod (p-1), in file order.
constexpr std::size_t kPriTagOffsets[] = {8, 75, 142, 209, 276};

constexpr uint8_t kExponent65537[] = {0x00, 0x01, 0x00, 0x01};

// Owns whatever the variable holds at scope end: d2i may free and clear it on failure.
struct RsaObject {
  RSA* rsa = RSA_new();
  RsaObject() = default;
  RsaObject(const RsaObject&) = delete;
  RsaObject& operator=(const RsaObject&) = delete;
  ~RsaObject() { RSA_free(rsa); }
};

template <std::size_t N, std::size_t M>
void Put(std::array<uint8_t, N>& image, std::size_t offset, const uint8_t (&bytes)[M]) {
  static_assert(M <= N);
  std::memcpy(image.data() + offset, bytes, M);
}

}  // namespace

uint32_t CRsaKeyManager::GetPubKey(const KEY_RECORD* pPubKey, PubKeyImage& image) {
  if (pPubKey->ulKeyLen > kPublicDerLimit) return kResultBadPublicKey;
  RsaObject key;
  if (key.rsa == nullptr) return kResultRsaObject;
  uint8_t der[kPublicDerLimit] = {};
  std::memcpy(der, pPubKey->ucKey, pPubKey->ulKeyLen);
  const unsigned char* cursor = der;
  if (d2i_RSAPublicKey(&key.rsa, &cursor, static_cast<long>(pPubKey->ulKeyLen)) == nullptr) return kResultBadPublicKey;
  const BIGNUM* n = nullptr;
  const BIGNUM* e = nullptr;
  RSA_get0_key(key.rsa, &n, &e, nullptr);
  if (n == nullptr || e == nullptr) return kResultBadPublicKey;
  if (BN_num_bytes(n) != static_cast<int>(kModulusLength)) return kResultBadPublicKey;
  if (BN_num_bytes(e) != static_cast<int>(kExponentBytes)) return kResultBadPublicKey;

  image.fill(0);
  Put(image, 0, kPubHeader);
  Put(image, 8, kPubModulusTag);
  BN_bn2bin(n, image.data() + kPubModulusOffset);
  Put(image, kPubExponentTagOffset, kPubExponentTag);
  BN_bn2bin(e, image.data() + kPubExponentOffset + kExponentLength - kExponentBytes);
  return kResultOk;
}

uint32_t CRsaKeyManager::GetPriKey(const KEY_RECORD* pPriKey, PriKeyImage& image) {
  if (pPriKey->ulKeyLen > kPrivateDerLimit) return kResultBadPrivateKey;
  RsaObject key;
  if (key.rsa == nullptr) return kResultRsaObject;
  uint8_t der[kPrivateDerLimit] = {};
  std::memcpy(der, pPriKey->ucKey, pPriKey->ulKeyLen);
  const unsigned char* cursor = der;
  const bool decoded = d2i_RSAPrivateKey(&key.rsa, &cursor, static_cast<long>(pPriKey->ulKeyLen)) != nullptr;
  OPENSSL_cleanse(der, sizeof der);
  if (!decoded || RSA_size(key.rsa) != static_cast<int>(kModulusLength)) return kResultBadPrivateKey;

  const BIGNUM* p = nullptr;
  const BIGNUM* q = nullptr;
  const BIGNUM* dmp1 = nullptr;
  const BIGNUM* dmq1 = nullptr;
  const BIGNUM* iqmp = nullptr;
  RSA_get0_factors(key.rsa, &p, &q);
  RSA_get0_crt_params(key.rsa, &dmp1, &dmq1, &iqmp);
  const BIGNUM* const values[] = {q, p, iqmp, dmq1, dmp1};
  for (const BIGNUM* value : values) {
    // A value wider than its field belongs to no 1024-bit key this card can hold.
    if (value == nullptr || BN_num_bytes(value) > static_cast<int>(kCrtLength)) return kResultBadPrivateKey;
  }

  image.fill(0);
  Put(image, 0, kPriHeader);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const std::size_t field = kPriTagOffsets[i] + sizeof kPriValueTag;
    Put(image, kPriTagOffsets[i], kPriValueTag);
    // Right-aligned: a shorter value keeps leading zero bytes.
    BN_bn2bin(values[i], image.data() + field + kCrtLength - static_cast<std::size_t>(BN_num_bytes(values[i])));
  }
  return kResultOk;
}

uint32_t CRsaKeyManager::BuildPublicKeyDer(uint8_t* out, std::size_t capacity, const uint8_t* modulus,
                                           std::size_t length) {
  RsaObject key;
  if (key.rsa == nullptr) return 0;
  BIGNUM* n = BN_bin2bn(modulus, static_cast<int>(length), nullptr);
  BIGNUM* e = BN_bin2bn(kExponent65537, sizeof kExponent65537, nullptr);
  if (n == nullptr || e == nullptr || RSA_set0_key(key.rsa, n, e, nullptr) != 1) {
    BN_free(n);
    BN_free(e);
    return 0;
  }
  const int needed = i2d_RSAPublicKey(key.rsa, nullptr);
  if (needed <= 0 || static_cast<std::size_t>(needed) > capacity) return 0;
  unsigned char* cursor = out;
  const int written = i2d_RSAPublicKey(key.rsa, &cursor);
  return written == needed ? static_cast<uint32_t>(written) : 0;
}

uint32_t CRsaKeyManager::GetPubKeyParts(const KEY_RECORD* pPubKey, uint8_t* pucN, uint32_t* pulNLen, uint8_t* pucE,
                                        uint32_t* pulELen) {
  if (pulNLen == nullptr || pulELen == nullptr) return kResultNullPointer;
  PubKeyImage image{};
  if (const uint32_t rc = GetPubKey(pPubKey, image)) return rc;
  *pulNLen = kModulusLength;
  *pulELen = kExponentLength;
  if (pucN != nullptr && pucE != nullptr) {
    std::memcpy(pucN, image.data() + kPubModulusOffset, kModulusLength);
    std::memcpy(pucE, image.data() + kPubExponentOffset, kExponentLength);
  }
  return kResultOk;
}

}  // namespace ostrelic
