// The SSF33 session key in the form wrapped under an RSA key of 1024 bits.
#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/card_command.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/crypto/ssf33_cipher.h"
#include "ostrelic/crypto/whole_answer.h"

namespace ostrelic {

// Splits the DER public key into exponent and modulus and sends both arrays at their full fixed
// sizes, exponent first. Only an answer of exactly kRsaBlockLength bytes is accepted. ulKeyLen is
// set last, so any failure leaves pSSF33Key as it was.
uint32_t CSsf33Cipher::ExportKey(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, const KEY_RECORD* pRSAPublicKey) {
  uint8_t modulus[kModulusLength] = {};
  uint8_t exponent[kExponentLength] = {};
  uint32_t modulusLength = 0;
  uint32_t exponentLength = 0;
  CRsaKeyManager rsa;
  // Refusals here, such as exponent 3 or a 2048-bit modulus in the tests, return before any
  // command.
  if (const uint32_t rc = rsa.GetPubKeyParts(pRSAPublicKey, modulus, &modulusLength, exponent, &exponentLength)) {
    return rc;
  }
  CardCommand command("Export SSF33 key", 0x90, 0xF2, 0x04, 0x00);
  command.Append(exponent, sizeof exponent).Append(modulus, sizeof modulus);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  if (const uint32_t rc = TakeWholeAnswer(command.Response(), pSSF33Key->ucKey, kRsaBlockLength)) return rc;
  pSSF33Key->ulKeyLen = kRsaBlockLength;
  return kResultOk;
}

uint32_t CSsf33Cipher::ImportKey(DEVHANDLE hDevice, const KEY_RECORD* pRSAPrivateKey,
                                 const KEY_RECORD* pEncryptedSSF33Key) {
  // 248 is the command's data room. A length of 0 passes and sends empty data.
  if (pEncryptedSSF33Key->ulKeyLen > kMaxSsf33WrappedKey) return kResultWrongLength;
  // Only the pair's ucKeyID is read.
  const uint8_t pairFile = LowByte(PriKeyFileId(pRSAPrivateKey->ucKeyID));
  CardCommand command("Import SSF33 key", 0x90, 0xF2, 0x01, pairFile);
  command.Append(pEncryptedSSF33Key->ucKey, pEncryptedSSF33Key->ulKeyLen);
  return command.Exchange(hDevice);
}

}  // namespace ostrelic
