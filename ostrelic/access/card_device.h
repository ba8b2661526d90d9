#pragma once
// Reader slots, connection under the device lock, and the card's status commands. Stateless:
// each entry makes one on its stack. Arguments are checked by the entries.
#include <cstddef>
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr std::size_t kReaderNameBufferSize = 128;  // names of at most 127 characters
inline constexpr std::size_t kReaderListSize = 1280;
inline constexpr uint32_t kMaxReaders = 10;
inline constexpr std::size_t kSlotSize = 128;
inline constexpr uint32_t kAtrQueryLength = 128;
inline constexpr uint32_t kSerialQueryLength = 64;
inline constexpr uint32_t kSerialLength = 8;

class CCardDevice {
 public:
  uint32_t GetSlotList(char* pSlotList, uint32_t* pulLen, uint32_t* pulCount, uint32_t ulPresentOnly);
  uint32_t ConnectDevice(const char* szDevName, DEVHANDLE* phDevice);
  uint32_t DisconnectDevice(DEVHANDLE hDevice);
  uint32_t ClearStatus(DEVHANDLE hDevice);
  uint32_t GetATR(DEVHANDLE hDevice, uint8_t* pucATR, uint32_t* pulATRLen);
  uint32_t GetFreeSize(DEVHANDLE hDevice, uint32_t* pulSize);
  uint32_t GetTotalSize(DEVHANDLE hDevice, uint32_t* pulSize);
  uint32_t GetSerialNumber(DEVHANDLE hDevice, uint8_t* pucSerial, uint32_t* pulSerialLen);
  // The COS version byte, 0 when the card refuses.
  uint32_t GetCosVersion(DEVHANDLE hDevice, uint32_t* pulVersion);
};

}  // namespace ostrelic
