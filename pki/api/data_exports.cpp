// Labels, serial number, certificate information, PKCS#7 signatures and base64.
#include <cstring>
#include <optional>
#include <string>

#include "pki/api/c_boundary.h"
#include "pki/core/base64.h"
#include "pki/core/certificate.h"
#include "pki/core/certificate_xml.h"
#include "pki/core/out_buffer.h"
#include "pki/core/signed_data.h"
#include "pki/eblpkiapi.h"
#include "pki/token/token_layout.h"
#include "pki/token/token_operations.h"

namespace {

using namespace pki;

// The only label kind pkiReadLabel accepts.
constexpr int32_t kCertificateLabelKind = 1;
// The only item pkiGetCertInfoEx serves.
constexpr int32_t kSignatureValueItem = 32;
constexpr int32_t kSignatureAttached = 0;
constexpr int32_t kSignatureDetached = 1;
constexpr int32_t kSignatureRsa = 1;
// Eight serial bytes, as two hex digits each.
constexpr uint32_t kSerialTextLength = 16;

// A zero length gives an empty view whatever the pointer, so a null pointer with length 0 is read
// as empty input.
ByteView InputBytes(const uint8_t* data, uint32_t length) { return length == 0 ? ByteView() : ByteView(data, length); }

// Null data is refused only together with a nonzero length.
bool BadInput(const uint8_t* data, uint32_t length) { return data == nullptr && length != 0; }

// strnlen stops one character past kMaxLabelLength, so an unterminated or overlong label is never
// scanned further.
std::optional<std::string_view> Label(const char* szLabel) {
  if (szLabel == nullptr) return std::nullopt;
  return std::string_view(szLabel, strnlen(szLabel, kMaxLabelLength + 1));
}

// Each byte gives two digits, high nibble first: 0x3B becomes "3B".
std::string UpperHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace

extern "C" {

// A null buffer or a zero *pulLen is a query: only the length is fetched and stored. Otherwise the
// certificate is read, and Deliver either copies it or reports the buffer as too small.
int32_t pkiReadLabel(uint32_t hDevice, uint32_t hApplication, const char* szLabel, int32_t kind, uint8_t* pBuf,
                     uint32_t* pulLen) {
  return AtCBoundary([&] {
    const auto label = Label(szLabel);
    if (!label || kind != kCertificateLabelKind || pulLen == nullptr) return kInvalidArgument;
    const bool query = pBuf == nullptr || *pulLen == 0;
    Bytes certificate;
    uint32_t length = 0;
    const int32_t r = ReadLabelCertificate(hDevice, hApplication, *label, query ? nullptr : &certificate, &length);
    if (r != kOk) return r;
    if (query) {
      *pulLen = length;
      return kOk;
    }
    return Deliver(certificate, pBuf, pulLen);
  });
}

// A null buffer and a capacity under 16 are both answered with 16 before the card is touched; e.g.
// *pulLen 10 returns kBufferTooSmall and *pulLen 0 counts as 17, and *pulLen then takes whatever
// length Deliver leaves in capacity.
int32_t pkiGetDevSerialNumber(uint32_t hDevice, uint32_t hApplication, char* pBuf, uint32_t* pulLen) {
  return AtCBoundary([&] {
    if (pulLen == nullptr) return kInvalidArgument;
    if (pBuf == nullptr) {
      *pulLen = kSerialTextLength;
      return kOk;
    }
    // A buffer with length 0 is taken to hold the text and its zero byte: callers pass their
    // serial-number buffer that way.
    uint32_t capacity = *pulLen == 0 ? kSerialTextLength + 1 : *pulLen;
    if (capacity < kSerialTextLength) {
      *pulLen = kSerialTextLength;
      return kBufferTooSmall;
    }
    std::array<uint8_t, 8> serial{};
    const int32_t r = ReadSerial(hDevice, hApplication, &serial);
    if (r != kOk) return r;
    const std::string text = UpperHex(serial);
    const int32_t delivered =
        Deliver(AsBytes(text), reinterpret_cast<uint8_t*>(pBuf), &capacity, Terminate::kWhenRoom);
    *pulLen = capacity;
    return delivered;
  });
}

// The handles are ignored; only the given certificate bytes are parsed, and unparsable ones give
// kDataFormat.
int32_t pkiGetCertInfoEx(uint32_t, uint32_t, int32_t item, uint32_t ulCertLen, const uint8_t* pCert,
                         PkiData* pOut) {
  return AtCBoundary([&] {
    if (item != kSignatureValueItem || pCert == nullptr || pOut == nullptr) return kInvalidArgument;
    const auto certificate = ParseCertificate(InputBytes(pCert, ulCertLen));
    if (!certificate) return kDataFormat;
    return Deliver(SignatureValue(certificate->get()), pOut);
  });
}

// Like pkiGetCertInfoEx, this ignores the handles and works on the certificate bytes alone.
int32_t pkiGetXMLCertInfo(uint32_t, uint32_t, uint32_t ulCertLen, const uint8_t* pCert, PkiData* pOut) {
  return AtCBoundary([&] {
    if (pCert == nullptr || pOut == nullptr) return kInvalidArgument;
    const auto certificate = ParseCertificate(InputBytes(pCert, ulCertLen));
    if (!certificate) return kDataFormat;
    return Deliver(AsBytes(CertificateXml(certificate->get())), pOut, Terminate::kWhenRoom);
  });
}

// Checks run in order: arguments, then the digest number, then the sign type, so a bad alg is
// reported before a bad signType. A PkiData without buffer or length is a query, and SignWithToken
// is told so.
int32_t pkiGetSignatureForPKCS7(uint32_t hDevice, uint32_t hApplication, const char* szLabel, int32_t signType,
                                const char* szPin, int32_t alg, uint32_t ulDataLen, const uint8_t* pData,
                                PkiData* pOut) {
  return AtCBoundary([&] {
    const auto label = Label(szLabel);
    if (!label || pOut == nullptr || BadInput(pData, ulDataLen)) return kInvalidArgument;
    const auto digest = DigestFromNumber(alg);
    if (!digest) return kHashNotSupported;
    if (signType != kSignatureAttached && signType != kSignatureDetached) return kSignatureNotSupported;
    TokenSignRequest request;
    request.label = *label;
    // A null PIN becomes empty; reading stops one character past kMaxPinLength.
    request.pin = szPin == nullptr ? std::string_view() : std::string_view(szPin, strnlen(szPin, kMaxPinLength + 1));
    request.digest = *digest;
    request.detached = signType == kSignatureDetached;
    request.content = InputBytes(pData, ulDataLen);
    const bool query = pOut->pData == nullptr || pOut->ulLen == 0;
    Bytes der;
    const int32_t r = SignWithToken(hDevice, hApplication, request, query, &der);
    if (r != kOk) return r;
    return Deliver(der, pOut);
  });
}

// Needs no session; the signature must be non-empty, only signAlg 1 is accepted, and
// VerifySignedData's code is returned as it is.
int32_t pkiVerifySignatureForPKCS7(uint32_t, uint32_t, int32_t signAlg, int32_t digestAlg, uint32_t ulCertLen,
                                   const uint8_t* pCert, uint32_t ulDataLen, const uint8_t* pData,
                                   uint32_t ulSigLen, const uint8_t* pSig) {
  return AtCBoundary([&] {
    if (pCert == nullptr || pSig == nullptr || ulSigLen == 0 || BadInput(pData, ulDataLen)) return kInvalidArgument;
    if (signAlg != kSignatureRsa) return kSignatureNotSupported;
    const auto digest = DigestFromNumber(digestAlg);
    if (!digest) return kHashNotSupported;
    const auto certificate = ParseCertificate(InputBytes(pCert, ulCertLen));
    if (!certificate) return kDataFormat;
    return VerifySignedData(InputBytes(pSig, ulSigLen), certificate->get(), *digest, InputBytes(pData, ulDataLen));
  });
}

// Empty input with any pointer is encoded as empty input.
int32_t pkiBase64Encode(uint32_t ulInLen, const uint8_t* pIn, PkiData* pOut) {
  return AtCBoundary([&] {
    if (pOut == nullptr || BadInput(pIn, ulInLen)) return kInvalidArgument;
    return Deliver(AsBytes(Base64Encode(InputBytes(pIn, ulInLen))), pOut, Terminate::kWhenRoom);
  });
}

// Undecodable text gives kBase64 before anything is delivered.
int32_t pkiBase64Decode(uint32_t ulInLen, const uint8_t* pIn, PkiData* pOut) {
  return AtCBoundary([&] {
    if (pOut == nullptr || BadInput(pIn, ulInLen)) return kInvalidArgument;
    const auto input = InputBytes(pIn, ulInLen);
    const auto decoded = Base64Decode(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    if (!decoded) return kBase64;
    return Deliver(*decoded, pOut);
  });
}

}  // extern "C"
