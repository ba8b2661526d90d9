/*
 * Runs the PIN operations of the card. Verify and change send a digest of the PIN text, made by
 * PinDigest, inside a CardCommand. An install puts the digest into a KEY_INSTALL_INFO record and
 * hands it to CKeyInstaller. An unblock verifies the unblock PIN and then reinstalls the user PIN.
 * Each digest and key record is wiped through Wiped on every return path, so PIN-derived bytes do
 * not outlive the call.
 */
#include "ostrelic/access/pin_manager.h"

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/key_installer.h"
#include "ostrelic/access/pin_digest.h"
#include "ostrelic/access/wiped.h"

namespace ostrelic {
namespace {

using PinField = uint8_t[kPinFieldLength];
using Digest = uint8_t[kPinDigestLength];

constexpr uint8_t kPinKeyType = 0x0A;
constexpr uint8_t kUserPinParam = 0x11;
constexpr uint8_t kUnblockPinParam = 0x13;
constexpr uint8_t kPinAccess1 = 0x0F;
constexpr uint8_t kPinAccess2 = 0x13;
constexpr uint8_t kChangeSeparator = 0xFF;

// Picks the current PIN text for the kind. Any kind other than kPinUser or kPinUnblock yields
// null, which the callers turn into kResultOutOfRange before anything is sent.
const PinField* CurrentPin(uint8_t kind, const PIN_INFO& pin) {
  if (kind == kPinUser) return &pin.ucUserPin;
  if (kind == kPinUnblock) return &pin.ucUnblockPin;
  return nullptr;
}

// Any kind but kPinUser yields the unblock field, so this is only called after CurrentPin has
// accepted the kind.
const PinField* NewPin(uint8_t kind, const PIN_INFO& pin) {
  return kind == kPinUser ? &pin.ucUserPinNew : &pin.ucUnblockPinNew;
}

// The retry count is refused before any digest is made or any command is sent. The digest is
// written straight into the key value, and wipeKey clears the whole record however the function
// returns.
uint32_t InstallPin(DEVHANDLE hDevice, uint8_t kind, uint8_t param1, const PinField& field, uint8_t retries) {
  if (retries > kMaxPinRetries) return kResultRetriesOutOfRange;
  KEY_INSTALL_INFO key{};
  const Wiped wipeKey(key);
  if (!PinDigest(field, key.ucKeyValue)) return kResultDigestUnavailable;
  key.ucKeyID = kind;
  key.ucKeyType = kPinKeyType;
  key.ucParam1 = param1;
  // For example, 3 tries gives 0x33 and 15 gives 0xFF; the earlier check keeps the product within
  // one byte.
  key.ucParam2 = static_cast<uint8_t>(retries * 0x11);  // the count in both nibbles
  key.ucAccess1 = kPinAccess1;
  key.ucAccess2 = kPinAccess2;
  key.ulValueLen = kPinDigestLength;
  CKeyInstaller installer;
  return installer.InstallorUpdateKey(hDevice, &key);
}

}  // namespace

uint32_t CPinManager::VerifyPin(DEVHANDLE hDevice, uint8_t ucKind, const PIN_INFO& pin) {
  const PinField* field = CurrentPin(ucKind, pin);
  if (field == nullptr) return kResultOutOfRange;
  Digest digest{};
  const Wiped wipeDigest(digest);
  if (!PinDigest(*field, digest)) return kResultDigestUnavailable;
  // The APDU is CLA 00, INS 20, P1 00, with P2 naming which PIN, and the digest as its data.
  CardCommand command("CheckPin", 0x00, 0x20, 0x00, ucKind);
  command.Append(digest, sizeof digest);
  return command.Exchange(hDevice);
}

uint32_t CPinManager::ChangePin(DEVHANDLE hDevice, uint8_t ucKind, const PIN_INFO& pin) {
  const PinField* oldField = CurrentPin(ucKind, pin);
  if (oldField == nullptr) return kResultOutOfRange;
  Digest oldDigest{};
  Digest newDigest{};
  const Wiped wipeOld(oldDigest);
  const Wiped wipeNew(newDigest);
  if (!PinDigest(*oldField, oldDigest) || !PinDigest(*NewPin(ucKind, pin), newDigest)) return kResultDigestUnavailable;
  CardCommand command("ChangePin", 0x80, 0x5E, 0x01, ucKind);
  // The data is the old digest, one 0xFF byte, then the new digest, 2 * kPinDigestLength + 1 bytes
  // in all.
  command.Append(oldDigest, sizeof oldDigest).Append(kChangeSeparator).Append(newDigest, sizeof newDigest);
  return command.Exchange(hDevice);
}

// The kind is sent as P1 without a range check. The caller's byte is zeroed first, so every
// failing return leaves 0 there.
uint32_t CPinManager::GetPinRetries(DEVHANDLE hDevice, uint8_t ucKind, uint8_t* pucRetries) {
  *pucRetries = 0;
  CardCommand command("GetPinRetries", 0x80, 0xCA, ucKind, 0x00);
  command.ExpectLength(1);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  *pucRetries = command.Response().Byte(0);
  return kResultOk;
}

uint32_t CPinManager::UnblockPin(DEVHANDLE hDevice, const PIN_INFO& pin) {
  // Checked first so that a count the install would refuse does not spend an unblock-PIN try.
  if (pin.ucUserPinRetries > kMaxPinRetries) return kResultRetriesOutOfRange;
  // A failed verify returns its card result, and the user PIN is left as it was.
  if (const uint32_t rc = VerifyPin(hDevice, kPinUnblock, pin)) return rc;
  return InstallUserPin(hDevice, pin);
}

uint32_t CPinManager::InstallUserPin(DEVHANDLE hDevice, const PIN_INFO& pin) {
  return InstallPin(hDevice, kPinUser, kUserPinParam, pin.ucUserPin, pin.ucUserPinRetries);
}

uint32_t CPinManager::InstallUnblockPin(DEVHANDLE hDevice, const PIN_INFO& pin) {
  return InstallPin(hDevice, kPinUnblock, kUnblockPinParam, pin.ucUnblockPin, pin.ucUnblockPinRetries);
}

}  // namespace ostrelic
