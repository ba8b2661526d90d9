/*
 * Sends the one install command built from the record's six one-byte fields, its value and an
 * optional 4-byte trailer. A null record or a value length outside 1 to 16 is refused before any
 * card traffic, and the result is whatever Exchange returns.
 */
#include "ostrelic/access/key_installer.h"

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {

uint32_t CKeyInstaller::InstallorUpdateKey(DEVHANDLE hDevice, const KEY_INSTALL_INFO* pKeyInfo,
                                           const uint8_t* pucTrailer) {
  if (pKeyInfo == nullptr) {
    DiagnosticLog("pKeyInfo == NULL.");
    return kResultNullPointer;
  }
  // The upper bound also limits how many bytes are copied from ucKeyValue to 16.
  if (pKeyInfo->ulValueLen == 0 || pKeyInfo->ulValueLen > kMaxKeyValueLength) {
    DiagnosticLog("Key value length is invalid.");
    return kResultWrongLength;
  }
  CardCommand command("InstallorUpdateKey", 0x80, 0xD4, 0x00, 0x00);
  command.Append(pKeyInfo->ucKeyID)
      .Append(pKeyInfo->ucKeyType)
      .Append(pKeyInfo->ucParam1)
      .Append(pKeyInfo->ucParam2)
      .Append(pKeyInfo->ucAccess1)
      .Append(pKeyInfo->ucAccess2)
      .Append(pKeyInfo->ucKeyValue, pKeyInfo->ulValueLen);
  if (pucTrailer != nullptr) command.Append(pucTrailer, kKeyTrailerLength);
  return command.Exchange(hDevice);
}

}  // namespace ostrelic
