// The seven C functions of libQXCommand.so over the backend that QXCOMMAND_BACKEND chooses.
#include <cstring>
#include <string>

#include "reader/QXCommand.h"
#include "reader/library/handle_table.h"
#include "reader/library/settings.h"
#include "reader/pcsc/pcsc_backend.h"
#include "reader/virtual/virtual_backend.h"

namespace {

using reader::Bytes;

// A header alone is the shortest command accepted.
constexpr uint32_t kMinCommand = 4;
constexpr uint32_t kMaxCommand = 261;  // a short APDU: header, Lc, 255 data bytes, Le

// Built on first use, so every exported function shares one table.
reader::HandleTable& Handles() {
  static reader::HandleTable table;
  return table;
}

// nullptr when the setting names no backend.
reader::Backend* CurrentBackend() {
  // Both backends are created on the first call, whichever is chosen. The setting is read again on
  // every call, so later calls follow a changed environment.
  static reader::VirtualBackend virtual_backend;
  static reader::PcscBackend pcsc_backend;
  auto kind = reader::ChosenBackend();
  if (!kind) return nullptr;
  if (*kind == reader::BackendKind::kPcsc) return &pcsc_backend;
  return &virtual_backend;
}

}  // namespace

extern "C" {

// *pulLen is the buffer size going in and the bytes used coming out. *pulCount is the most names
// wanted going in and the names written coming out.
uint32_t QXListReaders(char* pszReaders, uint32_t* pulLen, uint32_t* pulCount) {
  if (pszReaders == nullptr || pulLen == nullptr || pulCount == nullptr) return QX_E_INVALID_PARAMETER;
  reader::Backend* backend = CurrentBackend();
  if (backend == nullptr) return QX_E_NO_SERVICE;
  std::vector<std::string> names;
  if (uint32_t r = backend->ListReaders(&names); r != 0) return r;
  // Whole names only, as many as the caller has room and asked for.
  uint32_t used = 0, count = 0;
  // Names are packed as consecutive NUL-terminated strings. Example: names R0 and R1 with *pulLen
  // 5. R0 uses 3 bytes, and R1 needs 3 but only 2 remain, so the result is *pulLen 3 and *pulCount
  // 1.
  for (const std::string& name : names) {
    std::size_t need = name.size() + 1;
    // The loop stops at the first name that does not fit, even if a later, shorter one would.
    if (count == *pulCount || need > *pulLen - used) break;
    std::memcpy(pszReaders + used, name.c_str(), need);
    used += static_cast<uint32_t>(need);
    ++count;
  }
  *pulLen = used;
  *pulCount = count;
  return 0;
}

uint32_t QXGetDevState(const char* szReader, uint32_t* pulState) {
  if (szReader == nullptr || pulState == nullptr) return QX_E_INVALID_PARAMETER;
  reader::Backend* backend = CurrentBackend();
  if (backend == nullptr) return QX_E_NO_SERVICE;
  bool present = false;
  if (uint32_t r = backend->CardPresent(szReader, &present); r != 0) return r;
  *pulState = present ? QX_STATE_PRESENT : QX_STATE_EMPTY;
  return 0;
}

uint32_t QXConnectDev(const char* szReader, uint32_t* phDevice) {
  if (szReader == nullptr || phDevice == nullptr) return QX_E_INVALID_PARAMETER;
  reader::Backend* backend = CurrentBackend();
  if (backend == nullptr) return QX_E_NO_SERVICE;
  std::unique_ptr<reader::Connection> connection;
  if (uint32_t r = backend->Connect(szReader, &connection); r != 0) return r;
  *phDevice = Handles().Add(std::move(connection));
  return 0;
}

uint32_t QXDisconnectDev(uint32_t hDevice) {
  // The handle is removed first so no new call can find it. The device lock then waits for any
  // call on another thread that already holds the device.
  auto device = Handles().Remove(hDevice);
  if (device == nullptr) return QX_E_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(device->mutex);
  return device->connection->Disconnect();
}

uint32_t QXTransmit(uint32_t hDevice, const uint8_t* pucCommand, uint32_t ulCommandLen, uint8_t* pucResponse,
                    uint32_t* pulResponseLen, uint32_t* pulStatus) {
  if (pucCommand == nullptr || pucResponse == nullptr || pulResponseLen == nullptr || pulStatus == nullptr ||
      ulCommandLen < kMinCommand || ulCommandLen > kMaxCommand)
    return QX_E_INVALID_PARAMETER;
  auto device = Handles().Find(hDevice);
  if (device == nullptr) return QX_E_INVALID_HANDLE;
  // The device lock keeps this process's threads apart, and BeginTransmit brackets the exchanges
  // against other users of the card.
  std::lock_guard<std::mutex> guard(device->mutex);
  reader::Connection& connection = *device->connection;
  if (uint32_t r = connection.BeginTransmit(); r != 0) return r;
  reader::ExchangeResult exchange = reader::ExchangeApdu(
      [&connection](const Bytes& command, Bytes* answer) { return connection.Exchange(command, answer); },
      Bytes(pucCommand, pucCommand + ulCommandLen), *pulResponseLen);
  // The transaction ends whether or not the exchange succeeded.
  connection.EndTransmit();
  // On failure, none of the caller's outputs are written.
  if (exchange.result != 0) return exchange.result;
  std::memcpy(pucResponse, exchange.data.data(), exchange.data.size());
  *pulResponseLen = static_cast<uint32_t>(exchange.data.size());
  *pulStatus = exchange.status;
  return 0;
}

uint32_t QXGetATR(uint32_t hDevice, uint8_t* pucATR, uint32_t* pulATRLen) {
  if (pucATR == nullptr || pulATRLen == nullptr) return QX_E_INVALID_PARAMETER;
  auto device = Handles().Find(hDevice);
  if (device == nullptr) return QX_E_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(device->mutex);
  Bytes atr;
  if (uint32_t r = device->connection->Atr(&atr); r != 0) return r;
  // A buffer that is too small gets the needed length back, so the caller can retry.
  if (atr.size() > *pulATRLen) {
    *pulATRLen = static_cast<uint32_t>(atr.size());
    return QX_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(pucATR, atr.data(), atr.size());
  *pulATRLen = static_cast<uint32_t>(atr.size());
  return 0;
}

// pucSerial must have room for eight bytes.
uint32_t QXGetSerialNum(uint32_t hDevice, uint8_t* pucSerial) {
  if (pucSerial == nullptr) return QX_E_INVALID_PARAMETER;
  auto device = Handles().Find(hDevice);
  if (device == nullptr) return QX_E_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(device->mutex);
  std::array<uint8_t, 8> serial{};
  if (uint32_t r = device->connection->Serial(&serial); r != 0) return r;
  std::memcpy(pucSerial, serial.data(), serial.size());
  return 0;
}

}  // extern "C"
