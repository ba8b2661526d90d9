// The library's calls that need no card, through its C interface.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>

#include "pki/core/certificate.h"
#include "pki/core/result_codes.h"
#include "pki/eblpkiapi.h"
#include "pki/testing/software_token.h"

namespace pki {
namespace {

// Byte filled in after each buffer's capacity. A call that writes past the length it was given
// changes one of these bytes.
constexpr uint8_t kSentinel = 0xA5;

// A call's output in a buffer of `capacity` bytes followed by sentinel bytes.
struct Output {
  // `bytes` is declared before `data`, so it is built first and `data` can point into it.
  // Output(9) holds 17 bytes, and the call sees only the first 9.
  explicit Output(uint32_t capacity) : bytes(capacity + 8, kSentinel), data{capacity, bytes.data()} {}
  // The check starts at `capacity`, so SentinelsIntact(0) also proves that nothing was written
  // inside the buffer itself.
  bool SentinelsIntact(uint32_t capacity) const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != kSentinel) return false;
    return true;
  }
  // Takes only the ulLen bytes the call reported. A zero byte written after the text is left out.
  std::string Text() const { return std::string(bytes.begin(), bytes.begin() + data.ulLen); }
  Bytes bytes;
  PkiData data;
};

// Encodes the certificate again on every call, so callers may change their copy freely.
Bytes CertificateDer(const testing::SoftwareToken& token) { return EncodeCertificate(token.certificate.get()); }

// The token is made on first use and kept for the whole test program. Every test that compares
// certificates or signatures sees the same key and certificate.
const testing::SoftwareToken& Token() {
  static const testing::SoftwareToken* const token = new testing::SoftwareToken(testing::MakeSoftwareToken());
  return *token;
}

// Four bytes give 8 characters: one full group of 3 bytes makes 4 characters, and the one byte
// left makes 2 characters plus two padding signs.
TEST(PkiBase64, LengthQueryThenExactAndRoomyBuffers) {
  const std::string input = "foob";
  const auto* in = reinterpret_cast<const uint8_t*>(input.data());
  // Length 0 with a null pointer asks only for the needed length.
  PkiData query{0, nullptr};
  ASSERT_EQ(pkiBase64Encode(4, in, &query), kOk);
  EXPECT_EQ(query.ulLen, 8u);
  Output capacityZero(0);  // a buffer with capacity 0 is a query too, and nothing is written
  ASSERT_EQ(pkiBase64Encode(4, in, &capacityZero.data), kOk);
  EXPECT_EQ(capacityZero.data.ulLen, 8u);
  EXPECT_TRUE(capacityZero.SentinelsIntact(0));

  // Capacity equal to the text length, with no spare byte.
  Output exact(8);
  ASSERT_EQ(pkiBase64Encode(4, in, &exact.data), kOk);
  EXPECT_EQ(exact.Text(), "Zm9vYg==");
  EXPECT_TRUE(exact.SentinelsIntact(8));  // no room for a zero byte: none written

  // One spare byte after the 8 characters.
  Output roomy(9);
  ASSERT_EQ(pkiBase64Encode(4, in, &roomy.data), kOk);
  EXPECT_EQ(roomy.bytes[8], 0);  // text with room after it ends in a zero byte
  EXPECT_TRUE(roomy.SentinelsIntact(9));
}

// The needed length is reported even when the call is refused. 6 bytes need 8 characters, and 8
// characters decode to 6 bytes.
TEST(PkiBase64, TooSmallABufferGetsNothing) {
  const std::string input = "foobar";
  Output small(7);
  EXPECT_EQ(pkiBase64Encode(6, reinterpret_cast<const uint8_t*>(input.data()), &small.data), kBufferTooSmall);
  EXPECT_EQ(small.data.ulLen, 8u);
  // SentinelsIntact(0) shows that no partial output reached the 7-byte buffer.
  EXPECT_TRUE(small.SentinelsIntact(0));

  const std::string text = "Zm9vYmFy";
  Output decodedSmall(5);
  EXPECT_EQ(pkiBase64Decode(8, reinterpret_cast<const uint8_t*>(text.data()), &decodedSmall.data), kBufferTooSmall);
  EXPECT_EQ(decodedSmall.data.ulLen, 6u);
  EXPECT_TRUE(decodedSmall.SentinelsIntact(0));
}

TEST(PkiBase64, DecodesAndRefusesWithItsCode) {
  struct Case {
    std::string_view text;
    int32_t result;
    std::string_view bytes;
  };
  // The cases are refused for a short length, non-zero bits under the padding, a line break and a
  // character outside the alphabet. The empty text is accepted and decodes to nothing.
  const Case cases[] = {
      {"Zm9vYmFy", kOk, "foobar"}, {"", kOk, ""},          {"Zm9vYg", kBase64, ""},
      {"Zm9vYh==", kBase64, ""},   {"Zm9v\r\n", kBase64, ""}, {"Zm9v*mFy", kBase64, ""},
  };
  for (const Case& c : cases) {
    PkiData query{0, nullptr};
    const auto* in = reinterpret_cast<const uint8_t*>(c.text.data());
    const auto length = static_cast<uint32_t>(c.text.size());
    ASSERT_EQ(pkiBase64Decode(length, in, &query), c.result) << c.text;
    // Refused texts stop after the length query. Accepted ones are decoded again into a buffer of
    // exactly the queried size.
    if (c.result != kOk) continue;
    Output out(query.ulLen);
    ASSERT_EQ(pkiBase64Decode(length, in, &out.data), kOk);
    EXPECT_EQ(out.Text(), c.bytes);
  }
  // A null input with a non-zero length is refused whether the output pointer is null or not.
  EXPECT_EQ(pkiBase64Decode(4, nullptr, nullptr), kInvalidArgument);
  PkiData out{0, nullptr};
  EXPECT_EQ(pkiBase64Decode(4, nullptr, &out), kInvalidArgument);
}

// Query, then fill: the first call gives the length, the second writes into exactly that many
// bytes, and the sentinels show nothing went past it. EXPECT is used rather than ASSERT because
// this helper returns a value.
std::string XmlOf(const Bytes& der) {
  PkiData query{0, nullptr};
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, static_cast<uint32_t>(der.size()), der.data(), &query), kOk);
  Output out(query.ulLen);
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, static_cast<uint32_t>(der.size()), der.data(), &out.data), kOk);
  EXPECT_TRUE(out.SentinelsIntact(query.ulLen));
  return out.Text();
}

TEST(PkiCertificateXml, ListsEveryExtensionAsTheLookupExpects) {
  const std::string xml = XmlOf(CertificateDer(Token()));
  // Licence texts (UTF8String values) appear as the hex of their UTF-8 bytes; 0.6.3.1040.1 is
  // 06 03 88 10 01 in DER content octets.
  const std::string company = LowerHex(AsBytes(testing::TestLicence().company));
  // The text value must follow its OID's content octets directly.
  EXPECT_NE(xml.find("<ext_oid>0603881001</ext_oid><ext_value>" + company + "</ext_value>"), std::string::npos);
  EXPECT_NE(xml.find("<ext_oid>0603881004</ext_oid><ext_value>" + LowerHex(AsBytes(testing::TestLicence().address)) +
                     "</ext_value>"),
            std::string::npos);
  // Other values as the DER of extnValue: keyUsage digitalSignature and nonRepudiation.
  EXPECT_NE(xml.find("<ext_oid>551d0f</ext_oid><ext_value>030206c0</ext_value>"), std::string::npos);
  // basicConstraints CA:FALSE is an empty SEQUENCE.
  EXPECT_NE(xml.find("<ext_oid>551d13</ext_oid><ext_value>3000</ext_value>"), std::string::npos);
  // Counts the extension elements. Each search starts one character after the last match, so no
  // match is counted twice.
  size_t extensions = 0;
  for (size_t at = xml.find("<ext_oid>"); at != std::string::npos; at = xml.find("<ext_oid>", at + 1)) ++extensions;
  EXPECT_EQ(extensions, 8u);  // 4 of the profile and 4 licence texts
  // The writer adds one to the zero-based stored version.
  EXPECT_NE(xml.find("<version>3</version>"), std::string::npos);
  EXPECT_NE(xml.find("<subject>CN=" + testing::TestLicence().company + "</subject>"), std::string::npos);
  EXPECT_NE(xml.find("<public_key_bits>1024</public_key_bits>"), std::string::npos);
  // No zero byte may appear anywhere in the text, because Text() keeps exactly ulLen bytes and a
  // counted terminator would show up here.
  EXPECT_EQ(xml.find('\0'), std::string::npos);
}

TEST(PkiCertificateXml, RefusesBytesThatAreNotOneCertificate) {
  Bytes der = CertificateDer(Token());
  PkiData query{0, nullptr};
  // A zero byte after the certificate, a 10-byte prefix and an empty input are all refused as data
  // format errors. Only the null pointer is an argument error.
  der.push_back(0);
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, static_cast<uint32_t>(der.size()), der.data(), &query), kDataFormat);
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, 10, der.data(), &query), kDataFormat);
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, 0, der.data(), &query), kDataFormat);
  EXPECT_EQ(pkiGetXMLCertInfo(1, 1, 10, nullptr, &query), kInvalidArgument);
}

TEST(PkiCertInfoEx, Item32IsTheSignatureValue) {
  const Bytes der = CertificateDer(Token());
  // The buffer is larger than needed; the call sets ulLen to the real length.
  Output out(1024);
  ASSERT_EQ(pkiGetCertInfoEx(1, 1, 32, static_cast<uint32_t>(der.size()), der.data(), &out.data), kOk);
  EXPECT_EQ(out.data.ulLen, 256u);  // the test authority's key is RSA-2048
  EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.begin() + 256), SignatureValue(Token().certificate.get()));
  // An unknown item number is refused as an argument, not as a data format error.
  EXPECT_EQ(pkiGetCertInfoEx(1, 1, 31, static_cast<uint32_t>(der.size()), der.data(), &out.data), kInvalidArgument);
}

// A signature by OpenSSL's own signer, so verification is checked against an independent maker.
Bytes OpensslSignature(const testing::SoftwareToken& token, std::string_view text, int flags, const EVP_MD* md) {
  // The text is read in place through a memory BIO.
  BioPtr in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  // PKCS7_PARTIAL leaves the structure open so a signer with the chosen digest can be added before
  // PKCS7_final. PKCS7_BINARY keeps the bytes unchanged.
  Pkcs7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, PKCS7_BINARY | PKCS7_PARTIAL | flags));
  PKCS7_sign_add_signer(p7.get(), token.certificate.get(), token.key.get(), md, 0);
  // Reads the content and makes the signature. With PKCS7_DETACHED the content is left out of the
  // structure.
  EXPECT_EQ(PKCS7_final(p7.get(), in.get(), PKCS7_BINARY | flags), 1);
  unsigned char* der = nullptr;
  // i2d_PKCS7 allocates `der`; it is copied and then freed with OPENSSL_free.
  const int length = i2d_PKCS7(p7.get(), &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

// The device and application handles are always 1, 1. The algorithm codes are passed on unchanged.
int32_t Verify(int32_t signAlg, int32_t digestAlg, const Bytes& certificate, std::string_view text, const Bytes& sig) {
  return pkiVerifySignatureForPKCS7(1, 1, signAlg, digestAlg, static_cast<uint32_t>(certificate.size()),
                                    certificate.data(), static_cast<uint32_t>(text.size()),
                                    reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(sig.size()),
                                    sig.data());
}

TEST(PkiVerify, AcceptsOnlyAValidSignatureOfTheTextByTheCertificate) {
  const std::string text = "\xd6\xd0\xce\xc4";
  const Bytes certificate = CertificateDer(Token());
  // The detached signature uses SHA-1 and is checked with digest code 1. The attached one uses
  // SHA-256 and is checked with digest code 2.
  const Bytes detached = OpensslSignature(Token(), text, PKCS7_DETACHED, EVP_sha1());
  const Bytes attached = OpensslSignature(Token(), text, 0, EVP_sha256());
  EXPECT_EQ(Verify(1, 1, certificate, text, detached), kOk);
  EXPECT_EQ(Verify(1, 2, certificate, text, attached), kOk);

  Bytes tampered = detached;
  // Flips one bit three bytes from the end without changing any length. The DER still parses, so
  // the answer is kFailed and not kDataFormat.
  tampered[tampered.size() - 3] ^= 0x80;
  EXPECT_EQ(Verify(1, 1, certificate, text, tampered), kFailed);
  EXPECT_EQ(Verify(1, 1, certificate, "other", detached), kFailed);
  EXPECT_EQ(Verify(1, 2, certificate, "other", attached), kFailed);
  EXPECT_EQ(Verify(1, 2, certificate, text, detached), kFailed);  // made with SHA-1
  // A newly made token's certificate carries a different key, so the same signature fails against
  // it.
  EXPECT_EQ(Verify(1, 1, CertificateDer(testing::MakeSoftwareToken()), text, detached), kFailed);

  // Signature code 2 and digest code 3 get their own result codes, separate from a failed check.
  EXPECT_EQ(Verify(2, 1, certificate, text, detached), kSignatureNotSupported);
  EXPECT_EQ(Verify(1, 3, certificate, text, detached), kHashNotSupported);
  // A short DER value that is not a certificate, and then one that is not a signature structure,
  // each give kDataFormat.
  EXPECT_EQ(Verify(1, 1, Bytes{0x30, 0x00}, text, detached), kDataFormat);
  EXPECT_EQ(Verify(1, 1, certificate, text, Bytes{0x30, 0x03, 0x02, 0x01, 0x01}), kDataFormat);
}

TEST(PkiSessions, HandlesOfNoSessionAreRefused) {
  uint32_t length = 0;
  char serial[128] = {};
  // Handles 77 and 0x1001 were never returned by an open, so calls that need a session get
  // kNotInitialised.
  EXPECT_EQ(pkiReadLabel(77, 0x1001, "LAB_USERCERT_SIG", 1, nullptr, &length), kNotInitialised);
  EXPECT_EQ(pkiGetDevSerialNumber(77, 0x1001, serial, &length), kNotInitialised);
  // The serial buffer is left untouched when the call is refused.
  EXPECT_EQ(serial[0], 0);
  EXPECT_EQ(pkiEnd(77, 0x1001), kNotInitialised);
  EXPECT_EQ(pkiLogout(0, 0), kNotInitialised);
  int32_t out = -1;
  EXPECT_EQ(pkiLoginEx(77, 0x1001, 1, "123456", &out), kNotInitialised);
  // The login type and PIN length are checked before the session is looked up. Type 3, an empty
  // PIN and a 33-character PIN each get their own code even without a session.
  EXPECT_EQ(pkiLoginEx(77, 0x1001, 3, "123456", &out), kInvalidArgument);
  EXPECT_EQ(pkiLoginEx(77, 0x1001, 1, "", &out), kPinLength);
  EXPECT_EQ(pkiLoginEx(77, 0x1001, 1, std::string(33, '1').c_str(), &out), kPinLength);
  PkiData sig{0, nullptr};
  // Algorithm codes are also checked before the session. Signature code 2 and hash code 3 are
  // refused with their own codes.
  EXPECT_EQ(pkiGetSignatureForPKCS7(77, 0x1001, "LAB_USERCERT_SIG", 2, "1", 1, 1, reinterpret_cast<const uint8_t*>("x"),
                                    &sig),
            kSignatureNotSupported);
  EXPECT_EQ(pkiGetSignatureForPKCS7(77, 0x1001, "LAB_USERCERT_SIG", 0, "1", 3, 1, reinterpret_cast<const uint8_t*>("x"),
                                    &sig),
            kHashNotSupported);
}

}  // namespace
}  // namespace pki
