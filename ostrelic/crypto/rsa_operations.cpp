// Raw RSA on one 128-byte block with a pair's key; the card does the arithmetic and the driver
// adds or removes no padding.
#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/card_command.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/crypto/whole_answer.h"

namespace ostrelic {
namespace {

uint32_t RawRsa(DEVHANDLE hDevice, const char* label, uint8_t ins, uint16_t keyFile, const DATA_BUFFER* pInput,
                DATA_BUFFER* pOutput) {
  // Length is checked before the data pointers, so a 127-byte input with null data is reported as
  // a wrong length.
  if (pInput->ulLen != kRsaBlockLength) return kResultWrongLength;
  if (pInput->pucData == nullptr || pOutput->pucData == nullptr) return kResultNullPointer;
  // P1 and P2 carry the key file number big-endian; pair 3's private file 0x15 gives 00 15.
  CardCommand command(label, 0x80, ins, HighByte(keyFile), LowByte(keyFile));
  command.Append(pInput->pucData, kRsaBlockLength);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  if (const uint32_t rc = TakeWholeAnswer(command.Response(), pOutput->pucData, kRsaBlockLength)) return rc;
  // ulLen is set only after the answer has been taken, so every failure leaves it unchanged.
  pOutput->ulLen = kRsaBlockLength;
  return kResultOk;
}

}  // namespace

uint32_t CRsaKeyManager::PublicKeyEncrypt(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const DATA_BUFFER* pInput,
                                          DATA_BUFFER* pOutput) {
  // Public files are numbered pair + 0x01 and private ones pair + 0x12, so identifier 16 uses
  // files 0x11 and 0x22.
  return RawRsa(hDevice, "RSA public key encrypt", 0xC4, PubKeyFileId(pPubKey->ucKeyID), pInput, pOutput);
}

uint32_t CRsaKeyManager::PrivateKeyDecrypt(DEVHANDLE hDevice, const KEY_RECORD* pPriKey, const DATA_BUFFER* pInput,
                                           DATA_BUFFER* pOutput) {
  return RawRsa(hDevice, "RSA private key decrypt", 0xC6, PriKeyFileId(pPriKey->ucKeyID), pInput, pOutput);
}

}  // namespace ostrelic
