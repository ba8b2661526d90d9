// SCB2 keys in the form wrapped under one of the card's RSA pairs. The pair goes to the card as
// its private key file identifier, low byte first.
#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/card_command.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/crypto/scb2_cipher.h"
#include "ostrelic/crypto/whole_answer.h"

namespace ostrelic {
namespace {

void AppendPair(CardCommand& command, uint8_t pairId) {
  // The pair identifier is mapped to its private key file identifier, then sent low byte first;
  // pair 1, for example, becomes file 0x0013 and is sent as 0x13 0x00.
  const uint16_t file = PriKeyFileId(pairId);
  command.Append(LowByte(file)).Append(HighByte(file));
}

}  // namespace

uint32_t CScb2Cipher::ExportKey(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, const KEY_RECORD* pRSAPublicKey) {
  const bool session = pSCB2Key->ucKeyID == 0;
  // The session key uses P1 0x0A and no key byte; a numbered key uses P1 0x0B followed by its
  // identifier plus 0x43, truncated to 8 bits.
  CardCommand command("Export SCB2 key", 0x90, 0xFC, session ? 0x0A : 0x0B, 0x00);
  AppendPair(command, pRSAPublicKey->ucKeyID);
  if (!session) command.Append(static_cast<uint8_t>(pSCB2Key->ucKeyID + kScb2KeyBase));
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  // The answer must be exactly kRsaBlockLength bytes; on any failure ulKeyLen is left untouched
  // and is set only after the answer is taken.
  if (const uint32_t rc = TakeWholeAnswer(command.Response(), pSCB2Key->ucKey, kRsaBlockLength)) return rc;
  pSCB2Key->ulKeyLen = kRsaBlockLength;
  return kResultOk;
}

uint32_t CScb2Cipher::ImportKey(DEVHANDLE hDevice, const KEY_RECORD* pSCB2Key, const KEY_RECORD* pRSAPrivateKey,
                                const KEY_RECORD* pEncryptedSCB2Key) {
  // The length is checked before any command is built, so 246 bytes are refused with nothing sent.
  if (pEncryptedSCB2Key->ulKeyLen > kMaxScb2WrappedKey) return kResultWrongLength;
  CardCommand command("Import SCB2 key", 0x90, 0xFC, 0x0C, 0x00);
  command.Append(pEncryptedSCB2Key->ucKey, pEncryptedSCB2Key->ulKeyLen);
  AppendPair(command, pRSAPrivateKey->ucKeyID);
  // There is no session case here, so target identifier 0 goes out as card key 0x43.
  command.Append(static_cast<uint8_t>(pSCB2Key->ucKeyID + kScb2KeyBase));
  return command.Exchange(hDevice);
}

}  // namespace ostrelic
