/*
 * Helpers over OpenSSL for certificates held as DER. Parsing accepts exactly one certificate and
 * clears the error queue on every outcome. Other helpers copy out the encoding, the signature bits
 * or an RSA public key, with an empty result on failure. Byte strings can be turned into lowercase
 * hex.
 */
#include "pki/core/certificate.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <limits>

namespace pki {

std::optional<X509Ptr> ParseCertificate(ByteView der) {
  // d2i_X509 takes a long length. Empty input and sizes that do not fit in a long are refused
  // before the call.
  if (der.empty() || der.size() > static_cast<size_t>(std::numeric_limits<long>::max())) return std::nullopt;
  const unsigned char* p = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Cleared on every outcome, so a later caller never sees errors left by this parse.
  ERR_clear_error();
  // d2i advances `p`. Unless it reaches the end, the input had bytes after the certificate and is
  // refused.
  if (certificate == nullptr || p != der.data() + der.size()) return std::nullopt;
  return certificate;
}

Bytes EncodeCertificate(const X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) return {};
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

Bytes SignatureValue(const X509* certificate) {
  const ASN1_BIT_STRING* signature = nullptr;
  // Only the signature bits are read; the algorithm is not needed.
  X509_get0_signature(&signature, nullptr, certificate);
  if (signature == nullptr) return {};
  const uint8_t* data = ASN1_STRING_get0_data(signature);
  return Bytes(data, data + ASN1_STRING_length(signature));
}

Bytes RsaPublicKeyDer(const X509* certificate) {
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  // A missing key and a non-RSA key both give an empty result.
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    ERR_clear_error();
    return {};
  }
  unsigned char* der = nullptr;
  // An RSAPublicKey is the key's "type-specific" public encoding.
  const int length = i2d_PublicKey(key, &der);
  if (length <= 0) {
    ERR_clear_error();
    return {};
  }
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

std::string LowerHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // Each byte becomes two digits, high nibble first: 0xC0 gives "c0".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace pki
