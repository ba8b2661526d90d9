// The key-container entries: their argument checks, then one CContainerManager method.
#include "ostrelic/access/container_manager.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CContainerManager;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// Each entry refuses a zero handle first and then each null pointer in argument order, returning
// before any manager exists, so no reader call is made; the tests expect 0x10000001 for a null
// pointer.
uint32_t NewContainer(DEVHANDLE hDevice, const char* szCtnName) {
  if (hDevice == 0) return RefuseNullDevice();
  if (szCtnName == nullptr) return RefuseNullPointer("szCtnName == NULL.");
  CContainerManager containers;
  return containers.NewContainer(hDevice, szCtnName);
}

uint32_t GetContainerCount(DEVHANDLE hDevice, uint32_t* pulCtnCount) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pulCtnCount == nullptr) return RefuseNullPointer("pulCtnCount == NULL.");
  CContainerManager containers;
  const uint32_t result = containers.GetContainerCount(hDevice, pulCtnCount);
  // Only this entry logs its failure; the count is left at 0 in that case, as the tests check.
  if (result != 0) ostrelic::DiagnosticLog("Container GetCount failed.");
  return result;
}

uint32_t GetContainer(DEVHANDLE hDevice, const char* szCtnName, CONTAINER_INFO* pCtn) {
  if (hDevice == 0) return RefuseNullDevice();
  if (szCtnName == nullptr) return RefuseNullPointer("szCtnName == NULL.");
  if (pCtn == nullptr) return RefuseNullPointer("pCtn == NULL.");
  CContainerManager containers;
  return containers.GetContainer(hDevice, szCtnName, pCtn);
}

// The index is not checked here: past the end of the list the lookup returns 0 and leaves *pCtn as
// it was.
uint32_t GetContainerByIndex(DEVHANDLE hDevice, uint32_t ulIndex, CONTAINER_INFO* pCtn) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pCtn == nullptr) return RefuseNullPointer("pCtn == NULL.");
  CContainerManager containers;
  return containers.GetContainerByIndex(hDevice, ulIndex, pCtn);
}

uint32_t DeleteContainer(DEVHANDLE hDevice, const char* szCtnName) {
  if (hDevice == 0) return RefuseNullDevice();
  if (szCtnName == nullptr) return RefuseNullPointer("szCtnName == NULL.");
  CContainerManager containers;
  return containers.DeleteContainer(hDevice, szCtnName);
}

uint32_t ModifyContainer(DEVHANDLE hDevice, const char* szCtnName, CONTAINER_INFO* pCtn) {
  if (hDevice == 0) return RefuseNullDevice();
  if (szCtnName == nullptr) return RefuseNullPointer("szCtnName == NULL.");
  if (pCtn == nullptr) return RefuseNullPointer("pCtn == NULL.");
  // The record's number chooses the container; the name is required but not used.
  CContainerManager containers;
  // The manager refuses any number outside 1..8 before writing; nothing else in the record is
  // checked.
  return containers.ModifyContainer(hDevice, *pCtn);
}

}  // extern "C"
