// The device entries: their argument checks, then one CCardDevice method.
#include "ostrelic/access/card_device.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CCardDevice;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// pulCount is needed only when listing readers with a card; a full listing leaves it untouched and
// may be given null.
uint32_t GetSlotList(char* pSlotList, uint32_t* pulLen, uint32_t* pulCount, uint32_t ulPresentOnly) {
  if (pSlotList == nullptr) return RefuseNullPointer("pSlotList == NULL.");
  if (pulLen == nullptr) return RefuseNullPointer("pulLen == NULL.");
  if (ulPresentOnly != 0 && pulCount == nullptr) return RefuseNullPointer("pulCount == NULL.");
  CCardDevice device;
  return device.GetSlotList(pSlotList, pulLen, pulCount, ulPresentOnly);
}

// There is no handle yet, so only the two pointers are checked.
uint32_t ConnectDevice(const char* szDevName, DEVHANDLE* phDevice) {
  if (szDevName == nullptr) return RefuseNullPointer("szDevName == NULL.");
  if (phDevice == nullptr) return RefuseNullPointer("phDevice == NULL.");
  CCardDevice device;
  return device.ConnectDevice(szDevName, phDevice);
}

uint32_t DisconnectDevice(DEVHANDLE hDevice) {
  // Only the handle is checked; a zero handle is refused before any device object is made.
  if (hDevice == 0) return RefuseNullDevice();
  CCardDevice device;
  return device.DisconnectDevice(hDevice);
}

uint32_t ClearStatus(DEVHANDLE hDevice) {
  if (hDevice == 0) return RefuseNullDevice();
  CCardDevice device;
  return device.ClearStatus(hDevice);
}

uint32_t GetATR(DEVHANDLE hDevice, uint8_t* pucATR, uint32_t* pulATRLen) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pulATRLen == nullptr) return RefuseNullPointer("pulATRLen == NULL.");
  // A null buffer is a length query: the length to allocate is stored and kResultLengthOnly
  // returned with no reader call. The length pointer is checked first, so a null length pointer is
  // refused even then.
  if (pucATR == nullptr) {
    *pulATRLen = ostrelic::kAtrQueryLength;
    return ostrelic::kResultLengthOnly;
  }
  CCardDevice device;
  return device.GetATR(hDevice, pucATR, pulATRLen);
}

uint32_t GetFreeSize(DEVHANDLE hDevice, uint32_t* pulSize) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pulSize == nullptr) return RefuseNullPointer("pulSize == NULL.");
  CCardDevice device;
  return device.GetFreeSize(hDevice, pulSize);
}

uint32_t GetTotalSize(DEVHANDLE hDevice, uint32_t* pulSize) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pulSize == nullptr) return RefuseNullPointer("pulSize == NULL.");
  CCardDevice device;
  return device.GetTotalSize(hDevice, pulSize);
}

uint32_t GetSerialNumber(DEVHANDLE hDevice, uint8_t* pucSerial, uint32_t* pulSerialLen) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pulSerialLen == nullptr) return RefuseNullPointer("pulSerialLen == NULL.");
  // The same length query as GetATR, here with kSerialQueryLength.
  if (pucSerial == nullptr) {
    *pulSerialLen = ostrelic::kSerialQueryLength;
    return ostrelic::kResultLengthOnly;
  }
  CCardDevice device;
  return device.GetSerialNumber(hDevice, pucSerial, pulSerialLen);
}

}  // extern "C"
