// Entries whose card operations are still to come. Each makes the device check that every entry
// starts with and then answers NotYetAvailable; building an entry replaces its line here.
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

namespace {

uint32_t NotYetAvailable(DEVHANDLE hDevice) {
  if (hDevice == 0) return ostrelic::RefuseNullDevice();
  return ostrelic::kResultOtherRefusal;
}

}  // namespace

extern "C" {

uint32_t GenerateSSF33Key(DEVHANDLE hDevice, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t InstallSSF33Key(DEVHANDLE hDevice, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t GenerateSCB2Key(DEVHANDLE hDevice, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t InstallSCB2Key(DEVHANDLE hDevice, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t GetFreeRSAKeyID(DEVHANDLE hDevice, KEY_RECORD*, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t GenRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD*, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t ImportRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD*, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t ExportRSAPublicKey(DEVHANDLE hDevice, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t WriteRSAKeys(DEVHANDLE hDevice, KEY_RECORD*, KEY_RECORD*) { return NotYetAvailable(hDevice); }
uint32_t ImportRSAKeys(DEVHANDLE hDevice, KEY_RECORD*, KEY_RECORD*) { return NotYetAvailable(hDevice); }

}  // extern "C"
