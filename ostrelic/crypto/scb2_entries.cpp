// The SCB2 entries: their argument checks, then one CScb2Cipher method.
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/scb2_cipher.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CScb2Cipher;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

namespace {

// The checks both cipher entries share; the initial vector is read only in CBC mode.
uint32_t CheckCipherArguments(DEVHANDLE hDevice, const KEY_RECORD* pSCB2Key, bool cbc, const uint8_t* pucIV,
                              const DATA_BUFFER* pInput, const DATA_BUFFER* pOutput) {
  // Checks run in this order, so when several arguments are missing the device refusal wins, then
  // input, output, key, and the vector last.
  if (hDevice == 0) return RefuseNullDevice();
  if (pInput == nullptr) return RefuseNullPointer("pInput == NULL.");
  if (pOutput == nullptr) return RefuseNullPointer("pOutput == NULL.");
  if (pSCB2Key == nullptr) return RefuseNullPointer("pSCB2Key == NULL.");
  // The vector is required only when cbc is set, so ECB calls and calls whose mode belongs to the
  // other direction may pass a null pucIV and still get past this check.
  if (cbc && pucIV == nullptr) return RefuseNullPointer("pucIV == NULL.");
  return 0;
}

}  // namespace

extern "C" {

uint32_t GenerateSCB2Key(DEVHANDLE hDevice, KEY_RECORD* pKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pKey == nullptr) return RefuseNullPointer("pKey == NULL.");
  // Identifiers 0 (the session key) through 16 pass, and 17 and above are refused before any
  // command is sent; InstallSCB2Key has no such check, so an identifier such as 0xF0 reaches the
  // card as 0xF0 + 0x43 truncated to 8 bits, which is 0x33.
  if (pKey->ucKeyID > ostrelic::kMaxScb2KeyId) {
    ostrelic::DiagnosticLog("pKey->ucKeyID is invalid.");
    return ostrelic::kResultOutOfRange;
  }
  // CScb2Cipher keeps no members, so a fresh one per call carries nothing over between entries.
  CScb2Cipher cipher;
  return cipher.GenerateKey(hDevice, pKey);
}

uint32_t InstallSCB2Key(DEVHANDLE hDevice, KEY_RECORD* pKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pKey == nullptr) return RefuseNullPointer("pKey == NULL.");
  CScb2Cipher cipher;
  return cipher.InstallKey(hDevice, pKey);
}

uint32_t ExportSCB2Key(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, KEY_RECORD* pRSAPublicKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pSCB2Key == nullptr) return RefuseNullPointer("pSCB2Key == NULL.");
  if (pRSAPublicKey == nullptr) return RefuseNullPointer("pRSAPublicKey == NULL.");
  CScb2Cipher cipher;
  return cipher.ExportKey(hDevice, pSCB2Key, pRSAPublicKey);
}

uint32_t ImportSCB2Key(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, KEY_RECORD* pRSAPrivateKey,
                       KEY_RECORD* pEncryptedSCB2Key) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pSCB2Key == nullptr) return RefuseNullPointer("pSCB2Key == NULL.");
  if (pEncryptedSCB2Key == nullptr) return RefuseNullPointer("pEncryptedSCB2Key == NULL.");
  if (pRSAPrivateKey == nullptr) return RefuseNullPointer("pRSAPrivateKey == NULL.");
  CScb2Cipher cipher;
  return cipher.ImportKey(hDevice, pSCB2Key, pRSAPrivateKey, pEncryptedSCB2Key);
}

uint32_t SCB2Encrypt(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, uint32_t ulMode, uint8_t* pucIV, DATA_BUFFER* pInput,
                     DATA_BUFFER* pOutput) {
  // Only mode 0x01 counts as CBC here, so an encrypt call with mode 0x81 or 3 is checked as if it
  // were ECB and needs no vector.
  const bool cbc = ulMode == ostrelic::kScb2CbcEncrypt;
  if (const uint32_t rc = CheckCipherArguments(hDevice, pSCB2Key, cbc, pucIV, pInput, pOutput)) return rc;
  CScb2Cipher cipher;
  return cipher.Encrypt(hDevice, pSCB2Key, ulMode, pucIV, pInput, pOutput);
}

uint32_t SCB2Decrypt(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, uint32_t ulMode, uint8_t* pucIV, DATA_BUFFER* pInput,
                     DATA_BUFFER* pOutput) {
  // Only mode 0x81 counts as CBC for decryption, so modes 1 and 2 passed to this entry skip the
  // vector check.
  const bool cbc = ulMode == ostrelic::kScb2CbcDecrypt;
  if (const uint32_t rc = CheckCipherArguments(hDevice, pSCB2Key, cbc, pucIV, pInput, pOutput)) return rc;
  CScb2Cipher cipher;
  return cipher.Decrypt(hDevice, pSCB2Key, ulMode, pucIV, pInput, pOutput);
}

}  // extern "C"
