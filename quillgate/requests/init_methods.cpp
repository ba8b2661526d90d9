// The five methods that give a page direct control over the library's state: one PKI call
// each, answered with its result whatever it is.
#include "pki/eblpkiapi.h"
#include "quillgate/requests/device_steps.h"
#include "quillgate/requests/methods.h"
#include "quillgate/requests/pki_state.h"

namespace {

// The identity every init call passes to the library as its application name.
constexpr char kIdentity[] = "tovarine";

// retData stays empty because these methods answer with their call's result alone.
std::string SingleCallPrefix(const char* method) {
  return std::string("<ocxMethod>") + method + "</ocxMethod><retData></retData>";
}

Answer SingleCallAnswer(const char* method, std::int32_t result) {
  return PkiAnswer(SingleCallPrefix(method), result, SendFailureText(method));
}

}  // namespace

Answer BLicInit(const RequestMessage&) {
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    // Overwrites the shared handles that later BLicEnd, BLicLogin and BLicLogout calls use, under
    // the lock so that another connection's call cannot interleave.
    r = pkiInitApp(kIdentity, &g_hDevice, &g_hApplication, g_initOut1, g_initOut2);
  }
  return SingleCallAnswer("BLicInit", r);
}

Answer BLicSoftInit(const RequestMessage& request) {
  // Mode 0 keeps the plain init call, and so does an empty or non-numeric para1, as the test
  // shows.
  const std::int32_t mode = ParseDecimal(ExtractParameter(request.text, 1));
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    r = mode == 0 ? pkiInitApp(kIdentity, &g_hDevice, &g_hApplication, g_initOut1, g_initOut2)
                  : pkiSoftInitApp(kIdentity, mode, &g_hDevice, &g_hApplication, g_initOut1, g_initOut2);
  }
  return SingleCallAnswer("BLicSoftInit", r);
}

Answer BLicEnd(const RequestMessage&) {
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    r = pkiEnd(g_hDevice, g_hApplication);
  }
  return SingleCallAnswer("BLicEnd", r);
}

Answer BLicLogin(const RequestMessage& request) {
  const std::int32_t loginType = ParseDecimal(ExtractParameter(request.text, 1));
  std::string pinText = ExtractParameter(request.text, 2);
  PinBuffer pin;
  const bool fits = pin.Assign(pinText);
  // The parsed PIN text is wiped before the length check, so a refused PIN does not linger in it
  // either.
  WipeText(pinText);
  // A PIN too long for the buffer is answered without any PKI call.
  if (!fits) return PinTooLongAnswer(SingleCallPrefix("BLicLogin"), SendFailureText("BLicLogin"));
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    std::int32_t unused = 0;
    r = pkiLoginEx(g_hDevice, g_hApplication, loginType, pin.c_str(), &unused);
  }
  return SingleCallAnswer("BLicLogin", r);
}

Answer BLicLogout(const RequestMessage&) {
  std::int32_t r = 0;
  {
    std::lock_guard<std::mutex> pki(g_lockPki);
    r = pkiLogout(g_hDevice, g_hApplication);
  }
  return SingleCallAnswer("BLicLogout", r);
}
