/*
 * Personalises the card's master file and application DFs, and selects, leaves and deletes them.
 * Each is a fixed sequence of card commands that stops at the first failing result and leaves
 * whatever was already built. Either kind of file gets its create command, then CreateKeyFile,
 * then InstallPinsAndHistory; a DF is also listed in the MF's applications history. Nothing is
 * held between calls.
 */
#include "ostrelic/access/app_manager.h"

#include <cstring>
#include <initializer_list>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/card_file.h"
#include "ostrelic/access/id_history.h"
#include "ostrelic/access/pin_manager.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/access/wiped.h"

namespace ostrelic {
namespace {

constexpr uint16_t kKeyFileId = 0xFE;
constexpr uint16_t kKeyFileSize = 2048;
constexpr uint8_t kKeyFileAccess = 0x0F;
constexpr uint8_t kMfAccess1 = 0x0F;
constexpr uint8_t kMfAccess2 = 0x13;
constexpr uint8_t kMfTrailer[] = {0x02, 0x04, 0x01, 0x08};

// Only the low 16 bits reach the card: 0x00021001 becomes 0x1001, and 0x00013F00 makes the MF.
uint16_t CardAppId(const APP_INFO& app) { return static_cast<uint16_t>(app.ulAppID); }

// The PINs of a new DF: the PIN texts and retry counts of its record, in a PIN_INFO.
PIN_INFO InitialPins(const APP_INFO& app) {
  PIN_INFO pin{};
  std::memcpy(pin.ucUserPin, app.ucUserPin, sizeof pin.ucUserPin);
  pin.ucUserPinRetries = app.ucUserPinRetries;
  std::memcpy(pin.ucUnblockPin, app.ucUnblockPin, sizeof pin.ucUnblockPin);
  pin.ucUnblockPinRetries = app.ucUnblockPinRetries;
  return pin;
}

// What every DF holds besides its key file: its PINs and the history files of these kinds.
uint32_t InstallPinsAndHistory(DEVHANDLE hDevice, const APP_INFO& app, std::initializer_list<uint32_t> kinds) {
  // The PIN_INFO holds both PIN texts, so it stays under a Wiped guard for the whole install.
  PIN_INFO pin = InitialPins(app);
  const Wiped wipePin(pin);
  CPinManager pins;
  // The unblock PIN goes in before the user PIN; a failure stops the install there and leaves
  // later history files uncreated.
  if (const uint32_t rc = pins.InstallUnblockPin(hDevice, pin)) return rc;
  if (const uint32_t rc = pins.InstallUserPin(hDevice, pin)) return rc;
  CIdHistory idHis;
  for (const uint32_t kind : kinds) {
    if (const uint32_t rc = idHis.CreateHistoryFile(hDevice, kind)) return rc;
  }
  return kResultOk;
}

}  // namespace

uint32_t CAppManager::CreateApplication(DEVHANDLE hDevice, const APP_INFO& app) {
  // Checked before any command is sent, so a count of 16 or 0xFF leaves the card untouched rather
  // than half-built.
  if (app.ucUserPinRetries > kMaxPinRetries || app.ucUnblockPinRetries > kMaxPinRetries) {
    return kResultRetriesOutOfRange;
  }
  const uint16_t appId = CardAppId(app);
  if (appId == kMasterFileId) {
    // The MF's access bytes are fixed, whatever the record holds.
    APP_INFO mf = app;
    const Wiped wipeMf(mf);
    mf.ucAccess1 = kMfAccess1;
    mf.ucAccess2 = kMfAccess2;
    return CreateMF(hDevice, mf);
  }
  // New DFs are made from the MF: select it, build the DF, return to the MF to list the identifier
  // in the applications history, then select the DF to leave it current.
  if (const uint32_t rc = ExitApplication(hDevice)) return rc;
  if (const uint32_t rc = CreateDF(hDevice, app)) return rc;
  if (const uint32_t rc = ExitApplication(hDevice)) return rc;
  CIdHistory idHis;
  if (const uint32_t rc = idHis.Set(hDevice, kHistoryApplications, appId, HistoryChange::kSet)) return rc;
  return SelectApplication(hDevice, appId);
}

uint32_t CAppManager::SelectApplication(DEVHANDLE hDevice, uint16_t usAppID) {
  CardCommand command("Select Application", 0x00, 0xA4, 0x00, 0x00);
  command.AppendBe16(usAppID);
  return command.Exchange(hDevice);
}

uint32_t CAppManager::ExitApplication(DEVHANDLE hDevice) { return SelectApplication(hDevice, kMasterFileId); }

uint32_t CAppManager::DeleteApplication(DEVHANDLE hDevice, uint16_t usAppID) {
  // The DF is deleted while the MF is current, then its identifier is cleared from the
  // applications history kept there.
  if (const uint32_t rc = ExitApplication(hDevice)) return rc;
  FILE_INFO df{};
  df.ulFileID = usAppID;
  df.ucFileType = kFileTypeApplication;
  CCardFile file;
  if (const uint32_t rc = file.Delete(hDevice, df)) return rc;
  CIdHistory idHis;
  return idHis.Set(hDevice, kHistoryApplications, usAppID, HistoryChange::kClear);
}

uint32_t CAppManager::CreateMF(DEVHANDLE hDevice, const APP_INFO& app) {
  // The card makes the new MF current: its key file, PINs and history go straight in.
  CardCommand command("CreateMF", 0x80, 0xE0, 0x00, 0x00);
  command.AppendBe16(kMasterFileId)
      .Append(kFileTypeDf)
      .Append(0x00)
      .Append(app.ucAccess1)
      .Append(app.ucAccess2)
      .Append(app.ucAppName, sizeof app.ucAppName)
      .Append(kMfTrailer, sizeof kMfTrailer);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  if (const uint32_t rc = CreateKeyFile(hDevice)) return rc;
  // Only the MF gets the applications history; a DF's history files start with the files kind.
  const auto kinds = {kHistoryApplications, kHistoryFiles, kHistoryKeyPairs, kHistoryContainers};
  if (const uint32_t rc = InstallPinsAndHistory(hDevice, app, kinds)) return rc;
  // The MF ends with this activate command, which is sent only after every earlier step has
  // succeeded.
  CardCommand activate("Active card", 0x00, 0x44, 0x00, 0x00);
  return activate.Exchange(hDevice);
}

uint32_t CAppManager::CreateDF(DEVHANDLE hDevice, const APP_INFO& app) {
  CardCommand command("CreateDF", 0x80, 0xE0, 0x00, 0x00);
  command.AppendBe16(CardAppId(app))
      .Append(kFileTypeDf)
      .Append(0x00)
      .Append(app.ucAccess1)
      .Append(app.ucAccess2)
      .Append(app.ucAppName, sizeof app.ucAppName);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  if (const uint32_t rc = CreateKeyFile(hDevice)) return rc;
  return InstallPinsAndHistory(hDevice, app, {kHistoryFiles, kHistoryKeyPairs, kHistoryContainers});
}

uint32_t CAppManager::CreateKeyFile(DEVHANDLE hDevice) {
  // A 2048-byte key file 0x00FE, with access byte 0x0F twice, made in whichever file is current.
  FILE_INFO keyFile{};
  keyFile.ulFileID = kKeyFileId;
  keyFile.ucFileType = kFileTypeKeyFile;
  keyFile.ucAccess1 = kKeyFileAccess;
  keyFile.ucAccess2 = kKeyFileAccess;
  keyFile.ulFileSize = kKeyFileSize;
  CCardFile file;
  return file.Create(hDevice, keyFile);
}

}  // namespace ostrelic
