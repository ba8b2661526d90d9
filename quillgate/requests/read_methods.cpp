// Reading the licence certificate and the key's serial number.
#include "quillgate/requests/device_steps.h"
#include "quillgate/requests/local_text.h"
#include "quillgate/requests/methods.h"
#include "quillgate/requests/pki_calls.h"
#include "quillgate/requests/pki_state.h"

// Refuses an empty PIN before any library call, using the plain failure text. A PIN too long for
// PinBuffer is refused under the login step's prefix before the device is touched. Otherwise it
// logs in, reads the certificate label, base64-encodes it and answers the text.
Answer BLicRead(const RequestMessage& request) {
  static const DeviceSteps steps = MakeDeviceSteps("BLicRead");
  std::string pinText = ExtractParameter(request.text, 1);
  if (pinText.empty()) {
    static const std::string kPinEmpty = LocalText("输入的pin码为空");
    return TailAnswer("<ocxMethod>BLicRead</ocxMethod><retData></retData>", ERR_PARAM_EMPTY, kPinEmpty,
                      PlainSendFailureText());
  }
  PinBuffer pin;
  const bool fits = pin.Assign(pinText);
  // The plain text copy is wiped whether or not it fit, before either early return.
  WipeText(pinText);
  if (!fits) return PinTooLongAnswer(steps.loginPrefix, steps.loginFailureText);

  std::string base64;
  {
    // Every library call uses the shared g_hDevice and g_hApplication, so the lock spans all of
    // them.
    std::lock_guard<std::mutex> pki(g_lockPki);
    if (auto stop = PrepareDevice(steps, true)) return *stop;
    if (auto stop = LoginWithPin(steps, pin)) return *stop;
    const PkiBytes certificate = FetchPkiData(
        [](PkiData& d) { return pkiReadLabel(g_hDevice, g_hApplication, kCertificateLabel, 1, d.pData, &d.ulLen); },
        0);
    // Early returns here leave out pkiLogout and pkiEnd; the tests expect no further calls after a
    // failing step.
    if (certificate.result != 0)
      return PkiAnswer("<ocxMethod>BLicRead(pkiReadLabel)</ocxMethod><retData></retData>", certificate.result,
                       SendFailureText("BLicRead(pkiReadLabel)"));
    const PkiBytes encoded = FetchPkiData(
        [&](PkiData& d) { return pkiBase64Encode(Length(certificate.bytes), Bytes(certificate.bytes), &d); }, 0);
    if (encoded.result != 0)
      return PkiAnswer("<ocxMethod>BLicRead(pkiBase64Encode)</ocxMethod><retData></retData>", encoded.result,
                       SendFailureText("BLicRead(pkiBase64Encode)"));
    // Only the bytes before the first zero byte become the answer text.
    base64 = TextUpToZero(encoded.bytes);
    pkiLogout(g_hDevice, g_hApplication);
    pkiEnd(g_hDevice, g_hApplication);
  }
  return TailAnswer("<ocxMethod>BLicRead</ocxMethod><retData>" + base64 + "</retData>", 0, SuccessMessage(),
                    SendFailureText("BLicRead"));
}

// Unlike BLicRead, it passes false to PrepareDevice and never logs in. It calls pkiLogout and
// pkiEnd whatever the read returned, then answers the code with whatever serial text the buffer
// holds.
Answer BLicGetDevSerialNum(const RequestMessage&) {
  // Only the init failure text is replaced; a failed handle test keeps the default text built by
  // MakeDeviceSteps.
  static const DeviceSteps steps = [] {
    DeviceSteps s = MakeDeviceSteps("BLicGetDevSerialNum");
    s.initFailureText = LocalText("调用BLicGetDevSerialNum中调用pkiInitApp之后数据发送失败");
    return s;
  }();
  char serial[kSerialBufferSize] = {};
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    if (auto stop = PrepareDevice(steps, false)) return *stop;
    std::uint32_t length = 0;
    // The length is passed in as 0; per the tests, a library that fills the whole buffer yields a
    // serial of 127 bytes.
    r = pkiGetDevSerialNumber(g_hDevice, g_hApplication, serial, &length);
    pkiLogout(g_hDevice, g_hApplication);
    pkiEnd(g_hDevice, g_hApplication);
  }
  return PkiAnswer("<ocxMethod>BLicGetDevSerialNum</ocxMethod><retData>" + SerialText(serial) + "</retData>", r,
                   SendFailureText("BLicGetDevSerialNum"));
}
