#pragma once
// The card-side lists of identifiers in use, one data file of the current DF per kind; every
// entry is two bytes and 00 00 is free. Stateless; named idHis where it is used.
#include <array>
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint32_t kHistoryFiles = 1;         // card file identifiers, high byte first
inline constexpr uint32_t kHistoryKeyPairs = 2;      // RSA key pairs 1..16: entry n-1 holds n, n
inline constexpr uint32_t kHistoryContainers = 3;    // containers 1..8: entry n-1 holds n, n
inline constexpr uint32_t kHistoryApplications = 4;  // DF identifiers, in the MF only

inline constexpr uint32_t kMaxKeyPairs = 16;
inline constexpr uint32_t kMaxContainers = 8;

enum class HistoryChange { kClear, kSet };

class CIdHistory {
 public:
  // Records or clears `ulId` in the list of `ulKind` by reading the whole file and writing it back.
  // The identifiers of the history files and the key file are never recorded: 0 at once. Kinds 2
  // and 3 refuse identifiers 0 and above 16; an unknown kind does nothing.
  uint32_t Set(DEVHANDLE hDevice, uint32_t ulKind, uint32_t ulId, HistoryChange change);
  // Creates the kind's file and fills it with zeros.
  uint32_t CreateHistoryFile(DEVHANDLE hDevice, uint32_t ulKind);
  // Entries whose two bytes are both non-zero; 0 on failure.
  uint32_t GetCount(DEVHANDLE hDevice, uint32_t ulKind, uint32_t* pulCount);
  // The container numbers in use, in entry order, packed from the first byte.
  uint32_t GetIdList(DEVHANDLE hDevice, std::array<uint8_t, kMaxContainers>& list, uint32_t* pulCount);
  // The first free number of kind 2 or 3 (from 1); 0 when none is free or on failure.
  uint32_t GetFreeId(DEVHANDLE hDevice, uint32_t ulKind, uint32_t* pulId);
};

}  // namespace ostrelic
