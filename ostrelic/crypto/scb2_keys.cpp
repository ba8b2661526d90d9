// Numbered SCB2 keys installed from a value or generated on the card, and the session key.
#include <openssl/crypto.h>

#include <cstring>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/key_installer.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/scb2_cipher.h"

namespace ostrelic {
namespace {

constexpr uint8_t kScb2KeyTypes[] = {0x14, 0x15};  // both halves of a numbered key, in this order
constexpr uint8_t kScb2KeyAccess = 0x0F;
constexpr uint32_t kScb2KeyLength = 16;

uint8_t CardKeyId(const KEY_RECORD& key) { return static_cast<uint8_t>(key.ucKeyID + kScb2KeyBase); }

uint32_t InstallNumberedKey(DEVHANDLE hDevice, const KEY_RECORD& key) {
  CKeyInstaller installer;
  uint32_t rc = kResultOk;
  for (const uint8_t type : kScb2KeyTypes) {
    KEY_INSTALL_INFO info{CardKeyId(key), type, 0x00, 0x00, kScb2KeyAccess, kScb2KeyAccess, kScb2KeyLength, {}};
    std::memcpy(info.ucKeyValue, key.ucKey, kScb2KeyLength);
    rc = installer.InstallorUpdateKey(hDevice, &info);
    OPENSSL_cleanse(info.ucKeyValue, sizeof info.ucKeyValue);
    if (rc != kResultOk) break;
  }
  return rc;
}

// The reader library's own code for a failed exchange, 0x88000044 for a refusal.
uint32_t InstallSessionKey(DEVHANDLE hDevice, const KEY_RECORD& key) {
  if (key.ulKeyLen > kScb2SessionKeyLength) return kResultWrongLength;
  uint8_t value[kScb2SessionKeyLength] = {};
  std::memcpy(value, key.ucKey, key.ulKeyLen);
  CardCommand command(nullptr, 0x90, 0xFC, 0x02, 0x00);
  command.Append(value, sizeof value);
  OPENSSL_cleanse(value, sizeof value);
  const uint32_t rc = command.Exchange(hDevice, RefusedWith<kResultScb2SessionKeyRefused>);
  return rc == kResultTransmit ? command.ReaderResult() : rc;
}

}  // namespace

uint32_t CScb2Cipher::GenerateKey(DEVHANDLE hDevice, const KEY_RECORD* pKey) {
  if (pKey->ucKeyID == 0) {
    CardCommand command("Generate SCB2 key", 0x90, 0xFC, 0x03, 0x00);
    return command.Exchange(hDevice);
  }
  // The card replaces the installed value with one it generates.
  if (const uint32_t rc = InstallNumberedKey(hDevice, *pKey)) return rc;
  CardCommand command("Generate SCB2 key", 0x90, 0xEC, 0x00, 0x00);
  command.Append(CardKeyId(*pKey));
  return command.Exchange(hDevice);
}

uint32_t CScb2Cipher::InstallKey(DEVHANDLE hDevice, const KEY_RECORD* pKey) {
  return pKey->ucKeyID == 0 ? InstallSessionKey(hDevice, *pKey) : InstallNumberedKey(hDevice, *pKey);
}

}  // namespace ostrelic
