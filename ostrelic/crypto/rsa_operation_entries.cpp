// The raw RSA entries: their argument checks, then one CRsaKeyManager method.
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CRsaKeyManager;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// Checks run in the order device, key record, input, output. The block length, the data pointers
// and the key identifier are left to PrivateKeyDecrypt, and the identifier is never range-checked.
uint32_t RSAPrivateKeyDecrypt(DEVHANDLE hDevice, KEY_RECORD* pPriKey, DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPriKey == nullptr) return RefuseNullPointer("pPriKey == NULL.");
  if (pInput == nullptr) return RefuseNullPointer("pInput == NULL.");
  if (pOutput == nullptr) return RefuseNullPointer("pOutput == NULL.");
  CRsaKeyManager manager;
  return manager.PrivateKeyDecrypt(hDevice, pPriKey, pInput, pOutput);
}

// Same checks as the decrypt entry. The answer is one 128-byte block computed with the public key
// file.
uint32_t RSAPublicKeyEncrypt(DEVHANDLE hDevice, KEY_RECORD* pPubKey, DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pPubKey == nullptr) return RefuseNullPointer("pPubKey == NULL.");
  if (pInput == nullptr) return RefuseNullPointer("pInput == NULL.");
  if (pOutput == nullptr) return RefuseNullPointer("pOutput == NULL.");
  CRsaKeyManager manager;
  return manager.PublicKeyEncrypt(hDevice, pPubKey, pInput, pOutput);
}

}  // extern "C"
