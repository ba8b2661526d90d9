// Numbered SSF33 keys installed from a value or generated on the card, and the session key.
#include <openssl/crypto.h>

#include <cstring>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/key_installer.h"
#include "ostrelic/crypto/ssf33_cipher.h"

namespace ostrelic {
namespace {

constexpr uint8_t kSsf33KeyType = 0x13;
constexpr uint8_t kSsf33KeyAccess = 0x0F;
constexpr uint32_t kSsf33KeyLength = 16;

uint8_t CardKeyId(const KEY_RECORD& key) { return static_cast<uint8_t>(key.ucKeyID + kSsf33KeyBase); }

}  // namespace

uint32_t CSsf33Cipher::GenerateKey(DEVHANDLE hDevice, const KEY_RECORD* pKey) {
  if (pKey->ucKeyID == 0) {
    CardCommand command("Generate SSF33 key", 0x90, 0xF2, 0x03, 0x00);
    return command.Exchange(hDevice);
  }
  // The card replaces the installed value with one it generates.
  if (const uint32_t rc = InstallKey(hDevice, pKey)) return rc;
  CardCommand command("Generate SSF33 key", 0x90, 0xF0, 0x00, 0x00);
  command.Append(CardKeyId(*pKey));
  return command.Exchange(hDevice);
}

uint32_t CSsf33Cipher::InstallKey(DEVHANDLE hDevice, const KEY_RECORD* pKey) {
  KEY_INSTALL_INFO info{CardKeyId(*pKey), kSsf33KeyType, 0x00, 0x00, kSsf33KeyAccess, kSsf33KeyAccess, kSsf33KeyLength, {}};
  std::memcpy(info.ucKeyValue, pKey->ucKey, kSsf33KeyLength);
  CKeyInstaller installer;
  const uint32_t rc = installer.InstallorUpdateKey(hDevice, &info);
  OPENSSL_cleanse(info.ucKeyValue, sizeof info.ucKeyValue);
  return rc;
}

}  // namespace ostrelic
