// The RSA key-pair entries: their argument checks, then one CRsaKeyManager method.
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CRsaKeyManager;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

namespace {

// Logs the text and returns the out-of-range code. The tests see that code as 0x10000009 for every
// identifier refusal.
uint32_t RefuseKeyId(const char* diagnosticText) {
  ostrelic::DiagnosticLog(diagnosticText);
  return ostrelic::kResultOutOfRange;
}

// Pair identifiers run from 1 to 16 inclusive, so 0 and 17 both fail, as the refusal test checks.
bool InPairRange(uint8_t keyId) { return keyId >= 1 && keyId <= ostrelic::kMaxRsaKeyId; }

// WriteRSAKeys and ImportRSAKeys: either record may be null, but two must name one pair.
uint32_t WriteKeys(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  if (hDevice == 0) return RefuseNullDevice();
  // Identifiers are compared only when both records are given. A lone record's identifier passes
  // on unchecked, and with both records null ImportKeys still runs with nothing to take apart.
  if (pPubKey != nullptr && pPriKey != nullptr && pPubKey->ucKeyID != pPriKey->ucKeyID) {
    return RefuseKeyId("pPubKey->ucKeyID != pPriKey->ucKeyID.");
  }
  CRsaKeyManager manager;
  return manager.ImportKeys(hDevice, pPubKey, pPriKey);
}

}  // namespace

extern "C" {

// The records' current identifiers are not read. Only the two pointers must be non-null before the
// pair history is consulted.
uint32_t GetFreeRSAKeyID(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPubKey == nullptr) return RefuseNullPointer("pPubKey == NULL.");
  if (pPriKey == nullptr) return RefuseNullPointer("pPriKey == NULL.");
  CRsaKeyManager manager;
  return manager.GetFreeKeyID(hDevice, pPubKey, pPriKey);
}

uint32_t GenRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPubKey == nullptr) return RefuseNullPointer("pPubKey == NULL.");
  if (pPriKey == nullptr) return RefuseNullPointer("pPriKey == NULL.");
  // Range is checked before equality, so a pair of 0 and 0 is refused as out of range even though
  // the two match.
  if (!InPairRange(pPubKey->ucKeyID) || !InPairRange(pPriKey->ucKeyID)) return RefuseKeyId("ucKeyID is invalid.");
  if (pPubKey->ucKeyID != pPriKey->ucKeyID) return RefuseKeyId("pPubKey->ucKeyID != pPriKey->ucKeyID.");
  CRsaKeyManager manager;
  return manager.GenerateKeyPair(hDevice, pPubKey, pPriKey);
}

// Both records are required here, but their identifiers are neither range-checked nor compared. A
// public key for pair 2 and a private key for pair 3 each go into their own file.
uint32_t ImportRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPubKey == nullptr) return RefuseNullPointer("pPubKey == NULL.");
  if (pPriKey == nullptr) return RefuseNullPointer("pPriKey == NULL.");
  CRsaKeyManager manager;
  return manager.ImportKeys(hDevice, pPubKey, pPriKey);
}

// Only the record's identifier is read on the way in; its key buffer and length receive the DER on
// success.
uint32_t ExportRSAPublicKey(DEVHANDLE hDevice, KEY_RECORD* pPubKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPubKey == nullptr) return RefuseNullPointer("pPubKey == NULL.");
  CRsaKeyManager manager;
  return manager.ExportPublicKey(hDevice, pPubKey);
}

// WriteRSAKeys and ImportRSAKeys behave alike, since both go through WriteKeys.
uint32_t WriteRSAKeys(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  return WriteKeys(hDevice, pPubKey, pPriKey);
}

uint32_t ImportRSAKeys(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  return WriteKeys(hDevice, pPubKey, pPriKey);
}

}  // extern "C"
