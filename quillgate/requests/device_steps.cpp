/*
 * Builds a method's failure answers for its two opening PKI steps and runs those steps.
 * PrepareDevice calls pkiInitApp, which fills the shared device and application handles, and tests
 * them. LoginWithPin then calls pkiLoginEx with those handles. Each step returns an Answer only
 * when the method must stop there, and nullopt to let it go on.
 */
#include "quillgate/requests/device_steps.h"

#include "pki/eblpkiapi.h"
#include "quillgate/requests/pki_state.h"

namespace {

constexpr char kIdentity[] = "tovarine";
// Codes for an init that succeeds but leaves a handle at 0, and for an oversized PIN. Each has a
// row in the error table, so its answer carries a message.
constexpr std::int32_t kDeviceNotRecognised = -140114;
constexpr std::int32_t kApplicationMissing = 167772206;
constexpr std::int32_t kInvalidParameter = -140002;

// Example: Prefix("BLicSign", "pkiInitApp", "<cert></cert>") gives
// "<ocxMethod>BLicSign(pkiInitApp)</ocxMethod><retData></retData><cert></cert>".
std::string Prefix(std::string_view method, std::string_view step, std::string_view extra) {
  return "<ocxMethod>" + std::string(method) + "(" + std::string(step) + ")</ocxMethod><retData></retData>" +
         std::string(extra);
}

}  // namespace

DeviceSteps MakeDeviceSteps(std::string_view method, std::string_view extraElements) {
  const std::string name(method);
  DeviceSteps steps;
  steps.initPrefix = Prefix(method, "pkiInitApp", extraElements);
  steps.initFailureText = SendFailureText(name + "(pkiInitApp)");
  // A handle test that fails after a successful init uses the same failure text as a failed init.
  steps.handleFailureText = steps.initFailureText;
  steps.loginPrefix = Prefix(method, "pkiLoginEx", extraElements);
  steps.loginFailureText = SendFailureText(name + "(pkiLoginEx)");
  return steps;
}

std::optional<Answer> PrepareDevice(const DeviceSteps& steps, bool applicationTest) {
  const std::int32_t r = pkiInitApp(kIdentity, &g_hDevice, &g_hApplication, g_initOut1, g_initOut2);
  if (r != 0) return PkiAnswer(steps.initPrefix, r, steps.initFailureText);
  // The device handle is tested first, so with both handles at 0 the answer is the device error.
  if (g_hDevice == 0) return PkiAnswer(steps.initPrefix, kDeviceNotRecognised, steps.handleFailureText);
  if (applicationTest && g_hApplication == 0)
    return PkiAnswer(steps.initPrefix, kApplicationMissing, steps.handleFailureText);
  return std::nullopt;
}

std::optional<Answer> LoginWithPin(const DeviceSteps& steps, const PinBuffer& pin) {
  std::int32_t unused = 0;
  // Login type 1, with the handles that init left in the PKI state. The output value is ignored.
  const std::int32_t r = pkiLoginEx(g_hDevice, g_hApplication, 1, pin.c_str(), &unused);
  if (r != 0) return PkiAnswer(steps.loginPrefix, r, steps.loginFailureText);
  return std::nullopt;
}

Answer PinTooLongAnswer(std::string_view prefix, std::string failureText) {
  return PkiAnswer(prefix, kInvalidParameter, std::move(failureText));
}
