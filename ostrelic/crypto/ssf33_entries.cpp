// The SSF33 entries: their argument checks, then one CSsf33Cipher method.
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/ssf33_cipher.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CSsf33Cipher;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// Only this entry bounds the key number. The other SSF33 entries pass any ucKeyID on to the
// cipher.
uint32_t GenerateSSF33Key(DEVHANDLE hDevice, KEY_RECORD* pKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pKey == nullptr) return RefuseNullPointer("pKey == NULL.");
  // ucKeyID is unsigned, so this test alone keeps it in 0..16. Key 16 maps to card key 0x33. Key
  // 17 or 0xF0 returns kResultOutOfRange before any command.
  if (pKey->ucKeyID > ostrelic::kMaxSsf33KeyId) {
    ostrelic::DiagnosticLog("pKey->ucKeyID is invalid.");
    return ostrelic::kResultOutOfRange;
  }
  // CSsf33Cipher has no fields, so a fresh one per call shares nothing between calls.
  CSsf33Cipher cipher;
  return cipher.GenerateKey(hDevice, pKey);
}

// There is no range check here. The card key is ucKeyID + 0x23 kept to a byte, so key 0 installs
// card key 0x23 and key 0xF0 installs card key 0x13.
uint32_t InstallSSF33Key(DEVHANDLE hDevice, KEY_RECORD* pKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pKey == nullptr) return RefuseNullPointer("pKey == NULL.");
  CSsf33Cipher cipher;
  return cipher.InstallKey(hDevice, pKey);
}

// Only null pointers are refused here. The public key's DER form and size are checked inside
// ExportKey, which writes pSSF33Key only on success.
uint32_t ExportSSF33Key(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, KEY_RECORD* pRSAPublicKey) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pSSF33Key == nullptr) return RefuseNullPointer("pSSF33Key == NULL.");
  if (pRSAPublicKey == nullptr) return RefuseNullPointer("pRSAPublicKey == NULL.");
  CSsf33Cipher cipher;
  return cipher.ExportKey(hDevice, pSSF33Key, pRSAPublicKey);
}

uint32_t ImportSSF33Key(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, KEY_RECORD* pRSAPrivateKey,
                        KEY_RECORD* pEncryptedSSF33Key) {
  // All three pointers are refused alike with 0x10000001. When several are null, the text passed
  // names the first in this order.
  if (hDevice == 0) return RefuseNullDevice();
  if (pSSF33Key == nullptr) return RefuseNullPointer("pSSF33Key == NULL.");
  if (pEncryptedSSF33Key == nullptr) return RefuseNullPointer("pEncryptedSSF33Key == NULL.");
  if (pRSAPrivateKey == nullptr) return RefuseNullPointer("pRSAPrivateKey == NULL.");
  CSsf33Cipher cipher;
  return cipher.ImportKey(hDevice, pRSAPrivateKey, pEncryptedSSF33Key);
}

// The input length, a missing pucData and the key number are not checked here; they are left to
// Encrypt.
uint32_t SSF33Encrypt(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pInput == nullptr) return RefuseNullPointer("pInput == NULL.");
  if (pOutput == nullptr) return RefuseNullPointer("pOutput == NULL.");
  if (pSSF33Key == nullptr) return RefuseNullPointer("pSSF33Key == NULL.");
  CSsf33Cipher cipher;
  return cipher.Encrypt(hDevice, pSSF33Key, pInput, pOutput);
}

// The checks match SSF33Encrypt. The tests show the decrypt block commands carrying P1 with bit
// 0x80 set.
uint32_t SSF33Decrypt(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pInput == nullptr) return RefuseNullPointer("pInput == NULL.");
  if (pOutput == nullptr) return RefuseNullPointer("pOutput == NULL.");
  if (pSSF33Key == nullptr) return RefuseNullPointer("pSSF33Key == NULL.");
  CSsf33Cipher cipher;
  return cipher.Decrypt(hDevice, pSSF33Key, pInput, pOutput);
}

}  // extern "C"
