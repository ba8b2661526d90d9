#include "pki/core/signed_data.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "pki/core/result_codes.h"

namespace pki {
namespace {

// Every OpenSSL failure of one call is reported by its result; none stays queued for the thread.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

bool SignatureMatches(EVP_PKEY* key, DigestKind digest, ByteView hash, ByteView signature) {
  EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  return ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), DigestMd(digest)) == 1 &&
         EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), hash.data(), hash.size()) == 1;
}

int32_t AddSignedAttributes(PKCS7_SIGNER_INFO* info, DigestKind digest, ByteView content, std::time_t when) {
  const Bytes contentHash = Digest(digest, content);
  ASN1_TIME* signingTime = ASN1_TIME_set(nullptr, when);
  if (contentHash.empty() || signingTime == nullptr) {
    ASN1_TIME_free(signingTime);
    return kUnexpected;
  }
  if (PKCS7_add_signed_attribute(info, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)) != 1 ||
      PKCS7_add0_attrib_signing_time(info, signingTime) != 1) {
    return kUnexpected;
  }
  if (PKCS7_add1_attrib_digest(info, contentHash.data(), static_cast<int>(contentHash.size())) != 1) return kUnexpected;
  return kOk;
}

// The signature covers the DER of the signed attributes as a SET (RFC 2315, section 9.3); the
// encoding also puts the attributes into the order in which they go out.
Bytes SignedAttributesDer(PKCS7_SIGNER_INFO* info) {
  unsigned char* der = nullptr;
  const int length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(info->auth_attr), &der,
                                   ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
  if (length <= 0) return {};
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace

int32_t BuildSignedData(const SignedDataRequest& request, const RawPrivateOperation* sign, Bytes* der) {
  const ClearErrorsOnExit clearErrors;
  if (request.signer == nullptr || request.content.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return kInvalidArgument;
  EVP_PKEY* key = X509_get0_pubkey(request.signer);
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return kSignatureNotSupported;
  const auto modulusBytes = static_cast<size_t>(EVP_PKEY_get_size(key));

  Pkcs7Ptr p7(PKCS7_new());
  if (p7 == nullptr || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 ||
      PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1)
    return kUnexpected;
  PKCS7_SIGNER_INFO* info = PKCS7_add_signature(p7.get(), const_cast<X509*>(request.signer), key, DigestMd(request.digest));
  if (info == nullptr || PKCS7_add_certificate(p7.get(), const_cast<X509*>(request.signer)) != 1) return kUnexpected;
  if (const int32_t r = AddSignedAttributes(info, request.digest, request.content, request.signingTime); r != kOk)
    return r;

  const Bytes attributes = SignedAttributesDer(info);
  const Bytes attributesHash = attributes.empty() ? Bytes() : Digest(request.digest, attributes);
  if (attributesHash.empty()) return kUnexpected;
  const Bytes block = Pkcs1SignatureBlock(request.digest, attributesHash, modulusBytes);
  if (block.empty()) return kSignatureNotSupported;

  Bytes signature(modulusBytes, 0);
  if (sign != nullptr) {
    Bytes raw;
    if (const int32_t r = (*sign)(block, &raw); r != kOk) return r;
    if (raw.size() > modulusBytes) return kCertificateKeyMismatch;
    // The operation may drop leading zero bytes; the signature is always the modulus' length.
    std::copy(raw.begin(), raw.end(), signature.begin() + static_cast<std::ptrdiff_t>(modulusBytes - raw.size()));
    // A key that is not the certificate's, or a faulty operation, must not leave the library.
    if (!SignatureMatches(key, request.digest, attributesHash, signature)) return kCertificateKeyMismatch;
  }
  if (ASN1_OCTET_STRING_set(info->enc_digest, signature.data(), static_cast<int>(signature.size())) != 1)
    return kUnexpected;

  if (request.detached) {
    if (PKCS7_set_detached(p7.get(), 1) != 1) return kUnexpected;
  } else {
    ASN1_OCTET_STRING* data = p7->d.sign->contents->d.data;
    if (data == nullptr ||
        ASN1_OCTET_STRING_set(data, request.content.data(), static_cast<int>(request.content.size())) != 1)
      return kUnexpected;
  }

  unsigned char* out = nullptr;
  const int length = i2d_PKCS7(p7.get(), &out);
  if (length <= 0) return kUnexpected;
  der->assign(out, out + length);
  OPENSSL_free(out);
  return kOk;
}

int32_t VerifySignedData(ByteView signature, const X509* certificate, DigestKind digest, ByteView content) {
  const ClearErrorsOnExit clearErrors;
  if (certificate == nullptr || signature.empty() ||
      signature.size() > static_cast<size_t>(std::numeric_limits<long>::max()) ||
      content.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return kInvalidArgument;
  const unsigned char* p = signature.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(signature.size())));
  if (p7 == nullptr || p != signature.data() + signature.size() || !PKCS7_type_is_signed(p7.get()) ||
      p7->d.sign == nullptr || p7->d.sign->contents == nullptr)
    return kDataFormat;

  STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
  if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) != 1) return kDataFormat;
  X509_ALGOR* digestAlgorithm = nullptr;
  PKCS7_SIGNER_INFO_get0_algs(sk_PKCS7_SIGNER_INFO_value(infos, 0), nullptr, &digestAlgorithm, nullptr);
  if (digestAlgorithm == nullptr || OBJ_obj2nid(digestAlgorithm->algorithm) != DigestNid(digest)) return kFailed;

  BioPtr detachedContent;
  if (PKCS7_get_detached(p7.get())) {
    static const char kNothing[] = "";
    const void* bytes = content.empty() ? kNothing : static_cast<const void*>(content.data());
    BIO* memory = BIO_new_mem_buf(bytes, static_cast<int>(content.size()));
    // Behind a buffer, so PKCS7_verify reads it as it is: for a memory BIO it makes a copy of its
    // own, which OpenSSL 3.0 loses when the SignedData names a digest it does not know.
    BIO* buffer = memory == nullptr ? nullptr : BIO_new(BIO_f_buffer());
    if (buffer == nullptr) {
      BIO_free(memory);
      return kUnexpected;
    }
    detachedContent.reset(BIO_push(buffer, memory));
  } else {
    const ASN1_OCTET_STRING* carried =
        PKCS7_type_is_data(p7->d.sign->contents) ? p7->d.sign->contents->d.data : nullptr;
    if (carried == nullptr) return kDataFormat;
    const auto carriedLength = static_cast<size_t>(ASN1_STRING_length(carried));
    if (carriedLength != content.size() ||
        (carriedLength > 0 && std::memcmp(ASN1_STRING_get0_data(carried), content.data(), carriedLength) != 0))
      return kFailed;
  }

  STACK_OF(X509)* signers = sk_X509_new_null();
  if (signers == nullptr || sk_X509_push(signers, const_cast<X509*>(certificate)) <= 0) {
    sk_X509_free(signers);
    return kUnexpected;
  }
  // Only the given certificate may name the signer; no chain is built, since the caller says
  // whom it trusts by the certificate it passes.
  const int verified = PKCS7_verify(p7.get(), signers, nullptr, detachedContent.get(), nullptr,
                                    PKCS7_NOINTERN | PKCS7_NOVERIFY | PKCS7_BINARY | PKCS7_NOCHAIN);
  sk_X509_free(signers);
  return verified == 1 ? kOk : kFailed;
}

}  // namespace pki
