/*
 * Keeps key containers as fixed-size records, one per data file whose identifier is
 * kContainerFileBase plus the container number, with the numbers in use held in the container
 * history. Creation takes a free number from that history, creates and writes the file, and marks
 * the number used last. Lookups read the history's count and list, then read each listed record in
 * order until a name or position matches. Deletion runs that lookup, then removes the key files,
 * the container file and the history entries, ignoring each step's result. A rewrite checks only
 * the number the record holds, and every method builds its helpers afresh.
 */
#include "ostrelic/access/container_manager.h"

#include <array>
#include <cstring>
#include <string_view>

#include "ostrelic/access/card_file.h"
#include "ostrelic/access/id_history.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {
namespace {

constexpr uint8_t kContainerAccess = 0x0F;

// A data file as the caller's records name it (card identifier = value + 0x90).
FILE_INFO DataFile(uint32_t fileId) {
  FILE_INFO info{};
  info.ulFileID = fileId;
  info.ucFileType = kFileTypeData;
  return info;
}

// Container 1 becomes data file 0x34, card file 0x00C4, sized for exactly one record.
FILE_INFO ContainerFile(uint32_t number) {
  FILE_INFO info = DataFile(kContainerFileBase + number);
  info.ucAccess1 = kContainerAccess;
  info.ucAccess2 = kContainerAccess;
  info.ulFileSize = kContainerRecordSize;
  return info;
}

bool ValidNumber(uint32_t number) { return number >= 1 && number <= kMaxContainers; }

// Byte-exact comparison of zero-ended names; a record name without its zero never matches.
bool NameMatches(const CONTAINER_INFO& ctn, const char* name) {
  // strnlen is capped at the field size, so a stored name filling all 64 bytes measures 64 and
  // fails the < test; a longer wanted name is cut to 64 and then differs in length from any stored
  // name that ends in time.
  const std::size_t stored = strnlen(ctn.szCtnName, sizeof ctn.szCtnName);
  const std::size_t wanted = strnlen(name, sizeof ctn.szCtnName);
  return stored < sizeof ctn.szCtnName && std::string_view(ctn.szCtnName, stored) == std::string_view(name, wanted);
}

// A key slot with a file identifier or key-pair number of 0 holds no key: deleting "its" file
// would delete the caller's data file 0.
bool HoldsKey(uint32_t keyFileId, uint8_t keyPairId) { return keyFileId != 0 && keyPairId != 0; }

}  // namespace

uint32_t CContainerManager::NewContainer(DEVHANDLE hDevice, const char* szCtnName) {
  // Capped one past the limit so an overlong name is measured no further than 64 bytes.
  const std::size_t nameLength = strnlen(szCtnName, kMaxContainerName + 1);
  if (nameLength > kMaxContainerName) return kResultWrongLength;
  CIdHistory idHis;
  uint32_t count = 0;
  if (const uint32_t rc = idHis.GetCount(hDevice, kHistoryContainers, &count)) return rc;
  if (count >= kMaxContainers) return kResultContainersFull;
  uint32_t number = 0;
  if (const uint32_t rc = idHis.GetFreeId(hDevice, kHistoryContainers, &number)) return rc;
  // A list whose entries are neither used nor free has room by count but no free number.
  if (number == 0) return kResultContainersFull;

  const FILE_INFO file = ContainerFile(number);
  CCardFile files;
  if (const uint32_t rc = files.Create(hDevice, file)) return rc;
  CONTAINER_INFO record{};
  // The record was zeroed and the name is at most 63 bytes, so it keeps its terminating zero.
  std::memcpy(record.szCtnName, szCtnName, nameLength);
  record.ucCtnID = static_cast<uint8_t>(number);
  if (const uint32_t rc = files.Write(hDevice, file, reinterpret_cast<const uint8_t*>(&record), sizeof record)) {
    return rc;
  }
  // The number is marked used only after the file holds its record; an earlier failure leaves it
  // free in the history.
  return idHis.Set(hDevice, kHistoryContainers, number, HistoryChange::kSet);
}

uint32_t CContainerManager::GetContainerCount(DEVHANDLE hDevice, uint32_t* pulCtnCount) {
  CIdHistory idHis;
  return idHis.GetCount(hDevice, kHistoryContainers, pulCtnCount);
}

uint32_t CContainerManager::GetContainer(DEVHANDLE hDevice, const char* szCtnName, CONTAINER_INFO* pCtn) {
  uint8_t number = 0;
  return FindContainer(hDevice, szCtnName, 0, pCtn, &number);
}

uint32_t CContainerManager::GetContainerByIndex(DEVHANDLE hDevice, uint32_t ulIndex, CONTAINER_INFO* pCtn) {
  uint8_t number = 0;
  return FindContainer(hDevice, nullptr, ulIndex, pCtn, &number);
}

uint32_t CContainerManager::FindContainer(DEVHANDLE hDevice, const char* szCtnName, uint32_t ulIndex,
                                          CONTAINER_INFO* pCtn, uint8_t* pucNumber) {
  *pucNumber = 0;
  CIdHistory idHis;
  uint32_t count = 0;
  if (const uint32_t rc = idHis.GetCount(hDevice, kHistoryContainers, &count)) return rc;
  if (count == 0) return kResultNoContainer;
  std::array<uint8_t, kMaxContainers> numbers{};
  uint32_t listed = 0;
  if (const uint32_t rc = idHis.GetIdList(hDevice, numbers, &listed)) return rc;

  CCardFile files;
  // Positions count listed containers only, so after container 1 is deleted position 0 is
  // container 2.
  for (uint32_t position = 0; position < listed; ++position) {
    uint8_t bytes[kContainerRecordSize] = {};
    uint32_t length = sizeof bytes;
    if (const uint32_t rc = files.Read(hDevice, ContainerFile(numbers[position]), bytes, &length)) return rc;
    CONTAINER_INFO record;
    std::memcpy(&record, bytes, sizeof record);
    const bool match = szCtnName != nullptr ? NameMatches(record, szCtnName) : position == ulIndex;
    if (match) {
      *pCtn = record;
      *pucNumber = numbers[position];
      return kResultOk;
    }
  }
  // No match is not an error here; callers tell it apart by *pucNumber still being 0 and the
  // record left untouched.
  return kResultOk;
}

uint32_t CContainerManager::DeleteContainer(DEVHANDLE hDevice, const char* szCtnName) {
  CONTAINER_INFO ctn{};
  uint8_t number = 0;
  if (const uint32_t rc = FindContainer(hDevice, szCtnName, 0, &ctn, &number)) return rc;
  if (number == 0) return kResultNoContainer;

  // From here on every step is tried whatever the one before did: a key file or history entry
  // that cannot be removed stays. The container is the file it was found in.
  CCardFile files;
  CIdHistory idHis;
  const bool slot1 = HoldsKey(ctn.ulKeyFileID1, ctn.ucKeyPairID1);
  const bool slot2 = HoldsKey(ctn.ulKeyFileID2, ctn.ucKeyPairID2);
  // Results are ignored throughout; key files go first, then the container file, then its history
  // entry, and the key-pair numbers last, slot 2 before slot 1.
  if (slot1) files.Delete(hDevice, DataFile(ctn.ulKeyFileID1));
  if (slot2) files.Delete(hDevice, DataFile(ctn.ulKeyFileID2));
  files.Delete(hDevice, DataFile(kContainerFileBase + number));
  idHis.Set(hDevice, kHistoryContainers, number, HistoryChange::kClear);
  if (slot2) idHis.Set(hDevice, kHistoryKeyPairs, ctn.ucKeyPairID2, HistoryChange::kClear);
  if (slot1) idHis.Set(hDevice, kHistoryKeyPairs, ctn.ucKeyPairID1, HistoryChange::kClear);
  return kResultOk;
}

uint32_t CContainerManager::ModifyContainer(DEVHANDLE hDevice, const CONTAINER_INFO& ctn) {
  if (!ValidNumber(ctn.ucCtnID)) return kResultOutOfRange;
  CCardFile files;
  return files.Write(hDevice, ContainerFile(ctn.ucCtnID), reinterpret_cast<const uint8_t*>(&ctn), sizeof ctn);
}

}  // namespace ostrelic
