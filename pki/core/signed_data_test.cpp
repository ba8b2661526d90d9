/*
 * Exercises BuildSignedData and VerifySignedData with a software token. Each signature is checked
 * both by OpenSSL's own PKCS7_verify and by the library, and is then tampered with, cut short, or
 * paired with the wrong text, certificate or key. All tests share one fixed-key token and one
 * signing time. PKCS#1 v1.5 signing is deterministic, so two builds of the same request give equal
 * DER, and the leading-zero test depends on that.
 */
#include "pki/core/signed_data.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>

#include "pki/core/result_codes.h"
#include "pki/testing/software_token.h"

namespace pki {
namespace {

using testing::MakeSoftwareToken;
using testing::SoftwareToken;

// The content is handled as bytes. Any change of encoding to these high bytes would show up as a
// failed verification.
constexpr std::string_view kText = "\xd6\xd0\xce\xc4 text to sign";  // GBK bytes, as a page's text arrives

const SoftwareToken& Token() {
  // Made on first use and never destroyed, so it outlives every test and the order of static
  // destruction does not matter.
  static const SoftwareToken* const token = new SoftwareToken(testing::MakeFixedKeyToken());
  return *token;
}

Bytes Sign(DigestKind digest, bool detached, std::string_view text = kText) {
  // The fixed signing time keeps the signed attributes, and so the whole DER, the same between
  // calls.
  SignedDataRequest request{Token().certificate.get(), digest, detached, AsBytes(text), 1700000000};
  Bytes der;
  EXPECT_EQ(BuildSignedData(request, &Token().sign, &der), kOk);
  return der;
}

// OpenSSL's own verification, as a relying party would run it.
bool OpensslAccepts(const Bytes& der, std::string_view text, bool detached) {
  const unsigned char* p = der.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (p7 == nullptr) return false;
  // An attached signature gets no content BIO, so PKCS7_verify reads the content carried inside.
  BioPtr content(detached ? BIO_new_mem_buf(text.data(), static_cast<int>(text.size())) : nullptr);
  BioPtr out(BIO_new(BIO_s_mem()));
  // Unlike VerifySignedData, this finds the signer among the certificates inside the SignedData.
  // The content written to out is then compared with the text.
  const bool ok = PKCS7_verify(p7.get(), nullptr, nullptr, content.get(), out.get(), PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
  // A failure leaves errors queued on the thread; clearing them keeps them out of later OpenSSL
  // calls.
  ERR_clear_error();
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return ok && std::string_view(data, static_cast<size_t>(length)) == text;
}

TEST(SignedData, SignsAttachedAndDetachedWithEitherDigest) {
  for (DigestKind digest : {DigestKind::kSha1, DigestKind::kSha256}) {
    for (bool detached : {false, true}) {
      const Bytes der = Sign(digest, detached);
      EXPECT_TRUE(OpensslAccepts(der, kText, detached));
      EXPECT_EQ(VerifySignedData(der, Token().certificate.get(), digest, AsBytes(kText)), kOk);
      const auto other = digest == DigestKind::kSha1 ? DigestKind::kSha256 : DigestKind::kSha1;
      // The given digest must match the SignerInfo's digest algorithm, so the other digest gives
      // kFailed.
      EXPECT_EQ(VerifySignedData(der, Token().certificate.get(), other, AsBytes(kText)), kFailed);
    }
  }
}

TEST(SignedData, AttachedSignatureCarriesTheContentAndDetachedDoesNot) {
  const Bytes attached = Sign(DigestKind::kSha256, false);
  const Bytes detached = Sign(DigestKind::kSha256, true);
  // [0] EXPLICIT and OCTET STRING headers of two bytes each, and the text.
  EXPECT_EQ(attached.size(), detached.size() + kText.size() + 4);
  const ByteView text = AsBytes(kText);
  // The text's bytes appear unchanged inside the attached DER.
  EXPECT_NE(std::search(attached.begin(), attached.end(), text.begin(), text.end()), attached.end());
}

TEST(SignedData, LengthWithoutKeyEqualsSignedLength) {
  for (bool detached : {false, true}) {
    SignedDataRequest request{Token().certificate.get(), DigestKind::kSha1, detached, AsBytes(kText), 1700000000};
    Bytes length;
    // With no operation the signature is zero bytes of the modulus length, so the size matches
    // that of a real signature.
    ASSERT_EQ(BuildSignedData(request, nullptr, &length), kOk);
    EXPECT_EQ(length.size(), Sign(DigestKind::kSha1, detached).size());
  }
}

TEST(SignedData, RefusesTamperedSignaturesAndOtherTexts) {
  const Bytes detached = Sign(DigestKind::kSha256, true);
  const Bytes attached = Sign(DigestKind::kSha256, false);
  const X509* certificate = Token().certificate.get();

  Bytes flipped = detached;
  flipped[flipped.size() - 5] ^= 0x01;  // inside the signature value, the last field
  EXPECT_EQ(VerifySignedData(flipped, certificate, DigestKind::kSha256, AsBytes(kText)), kFailed);
  // A changed text fails the message digest check for a detached signature and the carried-content
  // comparison for an attached one. Empty content fails too.
  EXPECT_EQ(VerifySignedData(detached, certificate, DigestKind::kSha256, AsBytes("another text")), kFailed);
  EXPECT_EQ(VerifySignedData(attached, certificate, DigestKind::kSha256, AsBytes("another text")), kFailed);
  EXPECT_EQ(VerifySignedData(detached, certificate, DigestKind::kSha256, {}), kFailed);

  Bytes trailing = detached;
  trailing.push_back(0);
  // d2i_PKCS7 must consume exactly every byte, so one extra byte is a format error, and so is one
  // missing byte.
  EXPECT_EQ(VerifySignedData(trailing, certificate, DigestKind::kSha256, AsBytes(kText)), kDataFormat);
  const Bytes truncated(detached.begin(), detached.end() - 1);
  EXPECT_EQ(VerifySignedData(truncated, certificate, DigestKind::kSha256, AsBytes(kText)), kDataFormat);
  EXPECT_EQ(VerifySignedData(AsBytes("not der"), certificate, DigestKind::kSha256, AsBytes(kText)), kDataFormat);
}

TEST(SignedData, RefusesACertificateThatIsNotTheSigners) {
  const SoftwareToken other = MakeSoftwareToken();
  const Bytes der = Sign(DigestKind::kSha256, true);
  EXPECT_EQ(VerifySignedData(der, other.certificate.get(), DigestKind::kSha256, AsBytes(kText)), kFailed);
  // The test authority's certificate does not name the signer either, so it fails the same way.
  EXPECT_EQ(VerifySignedData(der, testing::TestAuthority().certificate.get(), DigestKind::kSha256, AsBytes(kText)),
            kFailed);
}

TEST(SignedData, AKeyThatIsNotTheCertificatesSignsNothing) {
  const SoftwareToken other = MakeSoftwareToken();
  SignedDataRequest request{Token().certificate.get(), DigestKind::kSha256, false, AsBytes(kText), 1700000000};
  Bytes der;
  // The other token's signature does not verify under the request's certificate, so nothing is
  // written to der.
  EXPECT_EQ(BuildSignedData(request, &other.sign, &der), kCertificateKeyMismatch);
  EXPECT_TRUE(der.empty());

  const RawPrivateOperation refusing = [](ByteView, Bytes*) { return kPinBlocked; };
  // A refusal code from the operation is passed through unchanged.
  EXPECT_EQ(BuildSignedData(request, &refusing, &der), kPinBlocked);
  const RawPrivateOperation tooLong = [](ByteView block, Bytes* out) {
    out->assign(block.size() + 1, 1);
    return kOk;
  };
  // A result one byte longer than the modulus cannot be a signature under it.
  EXPECT_EQ(BuildSignedData(request, &tooLong, &der), kCertificateKeyMismatch);
}

TEST(SignedData, ALeadingZeroDroppedByTheKeyOperationIsPutBack) {
  // With the fixed key some text among the first few hundred has a signature below 2^1016 (one
  // in 256 does); the operation hands it back short.
  const RawPrivateOperation shortening = [](ByteView block, Bytes* out) {
    const int32_t r = Token().sign(block, out);
    while (!out->empty() && out->front() == 0) out->erase(out->begin());
    return r;
  };
  int shortened = 0;
  for (int i = 0; i < 2000 && shortened == 0; ++i) {
    const std::string text = "text " + std::to_string(i);
    SignedDataRequest request{Token().certificate.get(), DigestKind::kSha1, true, AsBytes(text), 1700000000};
    Bytes plain;
    ASSERT_EQ(BuildSignedData(request, &Token().sign, &plain), kOk);
    // The detached signature value takes the DER's last 128 bytes. A zero here means its top byte
    // is zero, and the shortening operation will drop that byte.
    if (plain[plain.size() - 128] != 0) continue;
    ++shortened;
    Bytes der;
    ASSERT_EQ(BuildSignedData(request, &shortening, &der), kOk);
    // BuildSignedData puts the short result back at the right end, so the whole DER matches the
    // unshortened one byte for byte.
    EXPECT_EQ(der, plain);
  }
  // The loop stops at the first such text, and one must turn up within 2000 tries.
  EXPECT_EQ(shortened, 1);
}

}  // namespace
}  // namespace pki
