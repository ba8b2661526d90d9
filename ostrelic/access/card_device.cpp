/*
 * Lists readers, connects to one under the process's device lock, and sends the card's status
 * commands through CardCommand. ConnectDevice keeps the lock after a successful connect, and
 * DisconnectDevice releases it, so the two are used as a pair. GetSlotList walks the
 * zero-separated list from QXListReaders with NameAt, skipping names too long to connect to. The
 * size and version queries zero their output first and fill it only when the exchange returns 0.
 */
#include "ostrelic/access/card_device.h"

#include <algorithm>
#include <cstring>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/device_lock.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/result_codes.h"
#include "reader/QXCommand.h"

namespace ostrelic {
namespace {

// A name plus its terminator must fit the 128-byte reader buffers.
constexpr std::size_t kMaxReaderName = kReaderNameBufferSize - 1;
// Where the version byte sits in the 0x28-byte answer.
constexpr std::size_t kVersionOffset = 6;

// One zero-ended name of a reader list: where it starts, its length, and the bytes it takes
// with its terminator (without one when the list ends first).
struct ListedName {
  std::size_t start;
  std::size_t length;
  std::size_t extent;
};

// Needs start < listLength, which both callers keep. The extent is at least 1, so every walk moves
// forward. Example: the list "AB\0C" of length 4 gives length 2, extent 3 at 0; at 3, memchr finds
// no terminator, giving length 1 and extent min(2, 1) = 1, which ends the walk.
ListedName NameAt(const char* list, std::size_t listLength, std::size_t start) {
  const std::size_t left = listLength - start;
  const void* end = std::memchr(list + start, '\0', left);
  const std::size_t length = end == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(end) - (list + start));
  return {start, length, std::min(length + 1, left)};
}

}  // namespace

uint32_t CCardDevice::GetSlotList(char* pSlotList, uint32_t* pulLen, uint32_t* pulCount, uint32_t ulPresentOnly) {
  char list[kReaderListSize] = {};
  uint32_t reportedLength = sizeof list;
  uint32_t reportedCount = kMaxReaders;
  if (QXListReaders(list, &reportedLength, &reportedCount) != 0) {
    DiagnosticLog("NO DEVICE.");
    return kResultDevice;
  }
  // A reported length above the buffer is cut to 1280, so the walk never reads past the list.
  const std::size_t listLength = std::min<std::size_t>(reportedLength, sizeof list);

  // Names are packed back to back with their terminators, and *pulLen is the total byte count. In
  // this branch *pulCount is left as it was.
  if (ulPresentOnly == 0) {
    // The list as it came, less names too long to connect to.
    std::size_t written = 0;
    for (std::size_t position = 0; position < listLength;) {
      const ListedName name = NameAt(list, listLength, position);
      // A skipped name's bytes are still stepped over at 259.
      if (name.length <= kMaxReaderName) {
        std::memcpy(pSlotList + written, list + name.start, name.extent);
        written += name.extent;
      }
      position += name.extent;
    }
    *pulLen = static_cast<uint32_t>(written);
    return kResultOk;
  }

  // Present readers go into fixed 128-byte slots, one per kSlotSize. *pulLen grows by each name
  // plus its terminator. At most min(reportedCount, 10) names are examined.
  uint32_t result = kResultOk;
  uint32_t state = QX_STATE_EMPTY;
  uint32_t copied = 0;
  std::size_t position = 0;
  const uint32_t count = std::min(reportedCount, kMaxReaders);
  for (uint32_t i = 0; i < count && position < listLength; ++i) {
    const ListedName name = NameAt(list, listLength, position);
    position += name.extent;
    if (name.length > kMaxReaderName) continue;
    // The buffer is zero-filled, so copying only the name's bytes still ends it with a terminator,
    // even when the list had none.
    char reader[kReaderNameBufferSize] = {};
    std::memcpy(reader, list + name.start, name.length);
    // The method returns the result of the last QXGetDevState call made.
    result = QXGetDevState(reader, &state);
    if (state == QX_STATE_PRESENT) {
      std::memcpy(pSlotList + kSlotSize * copied, reader, name.length + 1);
      *pulLen += static_cast<uint32_t>(name.length + 1);
      ++copied;
    }
  }
  *pulCount = copied;
  return result;
}

uint32_t CCardDevice::ConnectDevice(const char* szDevName, DEVHANDLE* phDevice) {
  // strnlen stops at 128, so any name of 128 or more characters is refused as too long.
  const std::size_t nameLength = strnlen(szDevName, kReaderNameBufferSize);
  if (nameLength > kMaxReaderName) {
    DiagnosticLog("NO DEVICE.");
    return kResultDevice;
  }
  char lockName[kReaderNameBufferSize] = {};
  // Spaces become underscores in the lock name: "Core Lock Reader 1" locks "Core_Lock_Reader_1"
  // after kDeviceLockPrefix.
  std::replace_copy(szDevName, szDevName + nameLength, lockName, ' ', '_');
  CDeviceLock& lock = CDeviceLock::Process();
  lock.Acquire(lockName);

  uint32_t state = QX_STATE_EMPTY;
  QXGetDevState(szDevName, &state);
  // The connect is tried only for a present reader. Either failure releases the lock, so no lock
  // is left held without a connection.
  if (state != QX_STATE_PRESENT || QXConnectDev(szDevName, phDevice) != 0) {
    lock.Release();
    DiagnosticLog("NO DEVICE.");
    return kResultDevice;
  }
  return kResultOk;
}

uint32_t CCardDevice::DisconnectDevice(DEVHANDLE hDevice) {
  // The lock is released whatever the disconnect returns.
  const uint32_t readerResult = QXDisconnectDev(hDevice);
  CDeviceLock::Process().Release();
  return readerResult == 0 ? kResultOk : kResultDevice;
}

uint32_t CCardDevice::ClearStatus(DEVHANDLE hDevice) {
  CardCommand command("Clear Status", 0x00, 0xEA, 0x00, 0x00);
  // Without data this sends 00 EA 00 00 00. Any refusal becomes kResultFreeSizeOrClearRefused.
  return command.Exchange(hDevice, RefusedWith<kResultFreeSizeOrClearRefused>);
}

// Passes through to the reader, and its code comes back unmapped.
uint32_t CCardDevice::GetATR(DEVHANDLE hDevice, uint8_t* pucATR, uint32_t* pulATRLen) {
  return QXGetATR(hDevice, pucATR, pulATRLen);
}

uint32_t CCardDevice::GetFreeSize(DEVHANDLE hDevice, uint32_t* pulSize) {
  *pulSize = 0;
  CardCommand command("GetFreeSize", 0x80, 0xCA, 0x00, 0x02);
  command.ExpectLength(2);
  // The two answer bytes are read high first: 01 F4 gives 500.
  if (const uint32_t rc = command.Exchange(hDevice, RefusedWith<kResultFreeSizeOrClearRefused>)) return rc;
  *pulSize = command.Response().Be16(0);
  return kResultOk;
}

uint32_t CCardDevice::GetTotalSize(DEVHANDLE hDevice, uint32_t* pulSize) {
  *pulSize = 0;
  CardCommand command("GetTotalSize", 0x80, 0xCA, 0x00, 0x0D);
  command.ExpectLength(2);
  // An answer of 00 40 gives 64 × 1024 = 65536.
  if (const uint32_t rc = command.Exchange(hDevice, RefusedWith<kResultTotalSizeOrVersionRefused>)) return rc;
  *pulSize = command.Response().Be16(0) * 1024u;  // the card counts kilobytes
  return kResultOk;
}

uint32_t CCardDevice::GetSerialNumber(DEVHANDLE hDevice, uint8_t* pucSerial, uint32_t* pulSerialLen) {
  // The reader's code is returned as it is, and the length is set to 8 even when the call fails.
  const uint32_t readerResult = QXGetSerialNum(hDevice, pucSerial);
  *pulSerialLen = kSerialLength;
  return readerResult;
}

uint32_t CCardDevice::GetCosVersion(DEVHANDLE hDevice, uint32_t* pulVersion) {
  *pulVersion = 0;
  CardCommand command("Get COS Version", 0x80, 0xCA, 0x00, 0x0C);
  command.ExpectLength(0x28);
  // An answer shorter than 7 bytes gives version 0, because Byte reads past the end as 0.
  if (const uint32_t rc = command.Exchange(hDevice, RefusedWith<kResultTotalSizeOrVersionRefused>)) return rc;
  *pulVersion = command.Response().Byte(kVersionOffset);
  return kResultOk;
}

}  // namespace ostrelic
