// The PIN entries: their argument checks, then one CPinManager method.
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/pin_manager.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CPinManager;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

namespace {

// A PIN text is empty when its first byte is zero.
bool Empty(const uint8_t (&field)[32]) { return field[0] == 0; }

// Logs the text and returns kResultWrongLength, which the tests see as 0x10006700.
uint32_t RefuseEmptyPin(const char* diagnosticText) {
  ostrelic::DiagnosticLog(diagnosticText);
  return ostrelic::kResultWrongLength;
}

}  // namespace

extern "C" {

// The checks run in this order: device, record, new PIN, current PIN. The first one that fails
// decides the code and the log text, and nothing reaches CPinManager.
uint32_t ChangeUserPin(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  if (Empty(pPin->ucUserPinNew)) return RefuseEmptyPin("pPin.ucUserPinNew length is invalid.");
  if (Empty(pPin->ucUserPin)) return RefuseEmptyPin("pPin.ucUserPin length is invalid.");
  CPinManager pins;
  return pins.ChangePin(hDevice, ostrelic::kPinUser, *pPin);
}

// Only ucUserPin must be non-empty; the other three PIN fields are not checked.
uint32_t CheckUserPin(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  if (Empty(pPin->ucUserPin)) return RefuseEmptyPin("pPin.ucUserPin length is invalid.");
  CPinManager pins;
  return pins.VerifyPin(hDevice, ostrelic::kPinUser, *pPin);
}

// Like CheckUserPin, but it needs and verifies the unblock PIN.
uint32_t CheckUnblockPin(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  if (Empty(pPin->ucUnblockPin)) return RefuseEmptyPin("pPin.ucUnblockPin length is invalid.");
  CPinManager pins;
  return pins.VerifyPin(hDevice, ostrelic::kPinUnblock, *pPin);
}

// Mirrors ChangeUserPin with the unblock fields; the new PIN is again checked first.
uint32_t ChangeUnblockPin(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  if (Empty(pPin->ucUnblockPinNew)) return RefuseEmptyPin("pPin.ucUnblockPinNew length is invalid.");
  if (Empty(pPin->ucUnblockPin)) return RefuseEmptyPin("pPin.ucUnblockPin length is invalid.");
  CPinManager pins;
  return pins.ChangePin(hDevice, ostrelic::kPinUnblock, *pPin);
}

// Needs the unblock PIN and the user PIN. The whole record is passed on, so its ucUserPinRetries
// also reaches CPinManager.
uint32_t UnblockPin(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  if (Empty(pPin->ucUnblockPin)) return RefuseEmptyPin("pPin.ucUnblockPin length is invalid.");
  if (Empty(pPin->ucUserPin)) return RefuseEmptyPin("pPin.ucUserPin length is invalid.");
  CPinManager pins;
  return pins.UnblockPin(hDevice, *pPin);
}

uint32_t GetPinRetries(DEVHANDLE hDevice, PIN_INFO* pPin) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPin == nullptr) return RefuseNullPointer("pPin == NULL.");
  // A count that cannot be read is reported as 0; the entry itself always succeeds.
  CPinManager pins;
  // The two reads are independent: a failed user read does not stop the unblock read, and both
  // return codes are dropped.
  pins.GetPinRetries(hDevice, ostrelic::kPinUser, &pPin->ucUserPinRetries);
  pins.GetPinRetries(hDevice, ostrelic::kPinUnblock, &pPin->ucUnblockPinRetries);
  return ostrelic::kResultOk;
}

}  // extern "C"
