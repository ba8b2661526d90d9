// PKCS#7 signing and verification of texts in the local code page.
#include <array>
#include <utility>

#include "quillgate/requests/device_steps.h"
#include "quillgate/requests/local_text.h"
#include "quillgate/requests/methods.h"
#include "quillgate/requests/pki_calls.h"
#include "quillgate/requests/pki_state.h"

namespace {

constexpr std::int32_t kAlgorithmAlias = 33772;  // 0x83EC, passed on as algorithm 1

// Every other value passes through unchanged, including the 0 that ParseDecimal returns for text
// without digits.
std::int32_t MapAlgorithm(std::int32_t algorithm) { return algorithm == kAlgorithmAlias ? 1 : algorithm; }

// The first empty parameter, in the order given, with its message; none when all are there.
template <size_t N>
std::optional<std::string> FirstEmpty(const std::array<std::pair<const std::string*, const char*>, N>& params) {
  // The entries point at the caller's strings, and their order decides which message is reported
  // when several are empty; only the chosen message is converted with LocalText.
  for (const auto& [value, utf8] : params)
    if (value->empty()) return LocalText(utf8);
  return std::nullopt;
}

// The certificate for signature types 4 and 5, in base64; empty when any step fails.
std::string CertificateText() {
  const PkiBytes certificate = FetchPkiData(
      [](PkiData& d) { return pkiReadLabel(g_hDevice, g_hApplication, kCertificateLabel, 1, d.pData, &d.ulLen); }, 1);
  if (certificate.result != 0) return {};
  const PkiBytes encoded = FetchPkiData(
      [&](PkiData& d) { return pkiBase64Encode(Length(certificate.bytes), Bytes(certificate.bytes), &d); }, 1);
  if (encoded.result != 0) return {};
  return TextUpToZero(encoded.bytes);
}

}  // namespace

// Checks its four parameters in order and moves the PIN into PinBuffer. It parses the algorithm
// and type, then logs in and makes a PKCS#7 signature, which it base64-encodes. Types 4 and 5 add
// the certificate, and type 5 adds the device serial. Every answer, including refusals, keeps the
// empty <cert> element.
Answer BLicSign(const RequestMessage& request) {
  static const DeviceSteps steps = MakeDeviceSteps("BLicSign", "<cert></cert>");
  std::string pinText = ExtractParameter(request.text, 1);
  const std::string text = ExtractParameter(request.text, 2);
  const std::string algorithmText = ExtractParameter(request.text, 3);
  const std::string typeText = ExtractParameter(request.text, 4);
  if (auto message = FirstEmpty<4>({{{&pinText, "输入的pin码为空"},
                                     {&text, "输入的签名原文为空"},
                                     {&algorithmText, "输入的签名算法为空"},
                                     {&typeText, "输入的签名类型为空"}}})) {
    // The PIN text is wiped before the refusal as well, not only after copying.
    WipeText(pinText);
    return TailAnswer("<ocxMethod>BLicSign</ocxMethod><retData></retData><cert></cert>", ERR_PARAM_EMPTY, *message,
                      PlainSendFailureText());
  }
  PinBuffer pin;
  const bool fits = pin.Assign(pinText);
  WipeText(pinText);
  if (!fits) return PinTooLongAnswer(steps.loginPrefix, steps.loginFailureText);
  // "33772" becomes 1, and "abc" becomes 0.
  const std::int32_t algorithm = MapAlgorithm(ParseDecimal(algorithmText));
  const std::int32_t type = ParseDecimal(typeText);
  // Types 4 and 5 are signed as type 0; they only change what is added to the answer, so type 5
  // signs as 0 and then adds both the certificate and the serial.
  const std::int32_t signType = type == 4 || type == 5 ? 0 : type;

  std::string signature, certificate, serial;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    if (auto stop = PrepareDevice(steps, true)) return *stop;
    if (auto stop = LoginWithPin(steps, pin)) return *stop;
    const PkiBytes pkcs7 = FetchPkiData(
        [&](PkiData& d) {
          // The PIN is passed again to the signing call, in addition to the login.
          return pkiGetSignatureForPKCS7(g_hDevice, g_hApplication, kCertificateLabel, signType, pin.c_str(),
                                         algorithm, Length(text), Bytes(text), &d);
        },
        0);
    if (pkcs7.result != 0)
      return PkiAnswer("<ocxMethod>BLicSign(pkiGetSignatureForPKCS7)</ocxMethod><retData></retData><cert></cert>",
                       pkcs7.result, SendFailureText("BLicSign(pkiGetSignatureForPKCS7)"));
    const PkiBytes encoded = FetchPkiData(
        [&](PkiData& d) { return pkiBase64Encode(Length(pkcs7.bytes), Bytes(pkcs7.bytes), &d); }, 1);
    if (encoded.result != 0)
      return PkiAnswer("<ocxMethod>BLicSign(pkiBase64Encode)</ocxMethod><retData></retData><cert></cert>",
                       encoded.result, SendFailureText("BLicSign(pkiBase64Encode)"));
    signature = TextUpToZero(encoded.bytes);
    if (type == 4 || type == 5) certificate = CertificateText();
    if (type == 5) {
      char buffer[kSerialBufferSize] = {};
      std::uint32_t length = 0;
      const std::int32_t r = pkiGetDevSerialNumber(g_hDevice, g_hApplication, buffer, &length);
      // A serial failure answers with a fixed failure text and an extra empty <sn> element. It
      // returns before pkiLogout and pkiEnd.
      if (r != 0) {
        static const std::string kFailure = LocalText("调用BLicSign数据发送失败");
        return PkiAnswer("<ocxMethod>BLicSign</ocxMethod><retData></retData><cert></cert><sn></sn>", r, kFailure);
      }
      serial = SerialText(buffer);
    }
    pkiLogout(g_hDevice, g_hApplication);
    pkiEnd(g_hDevice, g_hApplication);
  }
  // The <sn> element is always present in the answer, and it stays empty for types other than 5.
  return TailAnswer("<ocxMethod>BLicSign</ocxMethod><retData>" + signature + "</retData><cert>" + certificate +
                        "</cert><sn>" + serial + "</sn>",
                    0, SuccessMessage(), SendFailureText("BLicSign"));
}

// Requires all six parameters, in order, before logging in. It then decodes the base64 certificate
// and signature and checks the signature over the local-code-page text. Only the digest goes
// through the 33772 alias; the signature algorithm is passed as parsed.
Answer BLicVerifySign(const RequestMessage& request) {
  static const DeviceSteps steps = MakeDeviceSteps("BLicVerifySign");
  std::string pinText = ExtractParameter(request.text, 1);
  const std::string digestText = ExtractParameter(request.text, 2);
  const std::string signAlgorithmText = ExtractParameter(request.text, 3);
  const std::string certificateBase64 = ExtractParameter(request.text, 4);
  const std::string text = ExtractParameter(request.text, 5);
  const std::string signatureBase64 = ExtractParameter(request.text, 6);
  if (auto message = FirstEmpty<6>({{{&pinText, "输入的pin码为空"},
                                     {&digestText, "输入的摘要算法为空"},
                                     {&signAlgorithmText, "输入的签名算法为空"},
                                     {&certificateBase64, "输入的执照信息为空"},
                                     {&text, "输入的签名原文为空"},
                                     {&signatureBase64, "输入的签名值为空"}}})) {
    WipeText(pinText);
    return TailAnswer("<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>", ERR_PARAM_EMPTY, *message,
                      PlainSendFailureText());
  }
  PinBuffer pin;
  const bool fits = pin.Assign(pinText);
  WipeText(pinText);
  if (!fits) return PinTooLongAnswer(steps.loginPrefix, steps.loginFailureText);
  const std::int32_t digest = MapAlgorithm(ParseDecimal(digestText));
  const std::int32_t signAlgorithm = ParseDecimal(signAlgorithmText);

  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    if (auto stop = PrepareDevice(steps, true)) return *stop;
    if (auto stop = LoginWithPin(steps, pin)) return *stop;
    // Each decode failure is answered under its own step name ("cert-" or "signdata-"), so a
    // caller can tell which input was not valid base64.
    const PkiBytes certificate = FetchPkiData(
        [&](PkiData& d) { return pkiBase64Decode(Length(certificateBase64), Bytes(certificateBase64), &d); }, 0);
    if (certificate.result != 0)
      return PkiAnswer("<ocxMethod>BLicVerifySign(cert-pkiBase64Decode)</ocxMethod><retData></retData>",
                       certificate.result, SendFailureText("BLicVerifySign(cert-pkiBase64Decode)"));
    const PkiBytes signature = FetchPkiData(
        [&](PkiData& d) { return pkiBase64Decode(Length(signatureBase64), Bytes(signatureBase64), &d); }, 0);
    if (signature.result != 0)
      return PkiAnswer("<ocxMethod>BLicVerifySign(signdata-pkiBase64Decode)</ocxMethod><retData></retData>",
                       signature.result, SendFailureText("BLicVerifySign(signdata-pkiBase64Decode)"));
    r = pkiVerifySignatureForPKCS7(g_hDevice, g_hApplication, signAlgorithm, digest, Length(certificate.bytes),
                                   Bytes(certificate.bytes), Length(text), Bytes(text), Length(signature.bytes),
                                   Bytes(signature.bytes));
  }
  // The verify step's name is in the prefix even when r is 0, and r alone decides between success
  // and failure.
  return PkiAnswer("<ocxMethod>BLicVerifySign(pkiVerifySignatureForPKCS7)</ocxMethod><retData></retData>", r,
                   SendFailureText("BLicVerifySign(pkiVerifySignatureForPKCS7)"));
}
