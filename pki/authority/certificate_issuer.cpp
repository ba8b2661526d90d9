/*
 * Builds X.509 v3 certificates with OpenSSL. NewCertificate sets the version, a random serial, a
 * validity that starts now, the subject CN and the public key. The authority certificate is then
 * made self-issued, given CA extensions and signed with its own key. A token certificate names the
 * authority as issuer, gets end-entity extensions and one UTF8String extension per non-empty
 * licence text, and is signed with the authority's key. Signing is always the last step, because
 * any change afterwards would break the signature. Each public function clears OpenSSL's error
 * queue on every return through a scoped guard.
 */
#include "pki/authority/certificate_issuer.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace pki {
namespace {

// The destructor runs on every return path, so a nullptr result leaves no queued errors behind.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

// A random positive 127-bit serial number (RFC 5280, section 4.1.2.2: at most 20 octets).
bool SetRandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Clearing the top bit keeps the INTEGER positive. Setting the next bit keeps 127 significant
  // bits, so the DER content is always exactly 16 bytes with no leading zero byte.
  bytes[0] &= 0x7F;
  bytes[0] |= 0x40;
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  ASN1_INTEGER* serial = number == nullptr ? nullptr : BN_to_ASN1_INTEGER(number, nullptr);
  const bool ok = serial != nullptr && X509_set_serialNumber(certificate, serial) == 1;
  // Both frees accept nullptr, so one cleanup serves success and every failure.
  ASN1_INTEGER_free(serial);
  BN_free(number);
  return ok;
}

bool SetName(X509_NAME* name, const std::string& commonName) {
  // -1 appends the entry after any existing ones; the length is passed explicitly.
  return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                    static_cast<int>(commonName.size()), -1, 0) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // No configuration database is used. Values such as "hash" and "keyid:always" work only from the
  // issuer and subject set on the next line.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  const bool ok = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// The extension value is the DER of a UTF8String, placed as extnValue and marked non-critical (0).
bool AddTextExtension(X509* certificate, const char* oid, const std::string& text) {
  ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
  ASN1_UTF8STRING* utf8 = ASN1_UTF8STRING_new();
  unsigned char* der = nullptr;
  int length = -1;
  if (utf8 != nullptr && ASN1_STRING_set(utf8, text.data(), static_cast<int>(text.size())) == 1)
    length = i2d_ASN1_UTF8STRING(utf8, &der);
  ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
  // `length` stays -1 unless encoding ran, so length > 0 rejects both a failed set and a failed
  // i2d.
  bool ok = object != nullptr && length > 0 && value != nullptr && ASN1_OCTET_STRING_set(value, der, length) == 1;
  X509_EXTENSION* extension = ok ? X509_EXTENSION_create_by_OBJ(nullptr, object, 0, value) : nullptr;
  ok = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  // Every object is freed on every path; each of these frees accepts nullptr.
  X509_EXTENSION_free(extension);
  ASN1_OCTET_STRING_free(value);
  OPENSSL_free(der);
  ASN1_UTF8STRING_free(utf8);
  ASN1_OBJECT_free(object);
  return ok;
}

X509Ptr NewCertificate(EVP_PKEY* publicKey, const std::string& commonName, int days) {
  X509Ptr certificate(X509_new());
  // Version value 2 means v3. The chain stops at the first failing step, and X509Ptr frees the
  // partly built certificate.
  if (certificate == nullptr || X509_set_version(certificate.get(), 2) != 1 || !SetRandomSerial(certificate.get()) ||
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) == nullptr ||
      X509_time_adj_ex(X509_getm_notAfter(certificate.get()), days, 0, nullptr) == nullptr ||
      !SetName(X509_get_subject_name(certificate.get()), commonName) ||
      X509_set_pubkey(certificate.get(), publicKey) != 1)
    return nullptr;
  return certificate;
}

}  // namespace

EvpPkeyPtr GenerateRsaKey(int bits) {
  const ClearErrorsOnExit clearErrors;
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  EVP_PKEY* key = nullptr;
  if (context == nullptr || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
    return nullptr;
  // A key is returned only when every step of key generation succeeded.
  return EvpPkeyPtr(key);
}

X509Ptr IssueAuthorityCertificate(EVP_PKEY* key, const std::string& commonName, int days) {
  const ClearErrorsOnExit clearErrors;
  X509Ptr certificate = NewCertificate(key, commonName, days);
  // The issuer name is the subject name, and the certificate is its own issuer context, so its key
  // identifier comes from its own key.
  if (certificate == nullptr ||
      X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get())) != 1 ||
      !AddExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
    return nullptr;
  return certificate;
}

X509Ptr IssueTokenCertificate(const Authority& authority, const TokenCertificateRequest& request) {
  const ClearErrorsOnExit clearErrors;
  X509Ptr certificate = NewCertificate(request.publicKey, request.commonName, request.days);
  X509* issuer = authority.certificate.get();
  // The authority key identifier is taken from the issuer certificate's subject key identifier.
  if (certificate == nullptr ||
      X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)) != 1 ||
      !AddExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature,nonRepudiation") ||
      !AddExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash") ||
      !AddExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always"))
    return nullptr;
  for (const LicenceExtension& extension : LicenceExtensions(request.licence)) {
    // Empty texts are skipped. Any extension that fails aborts the whole certificate.
    if (!extension.text->empty() && !AddTextExtension(certificate.get(), extension.oid, *extension.text))
      return nullptr;
  }
  if (X509_sign(certificate.get(), authority.key.get(), EVP_sha256()) <= 0) return nullptr;
  return certificate;
}

}  // namespace pki
