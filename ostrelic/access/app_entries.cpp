// The application entries: their argument checks, then one CAppManager method.
#include "ostrelic/access/app_manager.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CAppManager;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// Each entry refuses a null device handle, then a null record, before it builds its CAppManager,
// so neither reaches the card; only this entry logs its failure.
uint32_t CreateApplication(DEVHANDLE hDevice, APP_INFO* pApp) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pApp == nullptr) return RefuseNullPointer("pApp == NULL.");
  CAppManager apps;
  const uint32_t result = apps.CreateApplication(hDevice, *pApp);
  if (result != 0) ostrelic::DiagnosticLog("Create application failed.");
  return result;
}

uint32_t SelectApplication(DEVHANDLE hDevice, APP_INFO* pApp) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pApp == nullptr) return RefuseNullPointer("pApp == NULL.");
  CAppManager apps;
  // Only the low 16 bits of ulAppID reach the card, so 0x00021001 selects 0x1001.
  return apps.SelectApplication(hDevice, static_cast<uint16_t>(pApp->ulAppID));
}

uint32_t ExitApplication(DEVHANDLE hDevice, APP_INFO* pApp) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pApp == nullptr) return RefuseNullPointer("pApp == NULL.");
  CAppManager apps;
  // The record must not be null, though it is never read here; leaving always selects the MF.
  return apps.ExitApplication(hDevice);
}

uint32_t DeleteApplication(DEVHANDLE hDevice, APP_INFO* pApp) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pApp == nullptr) return RefuseNullPointer("pApp == NULL.");
  CAppManager apps;
  // The identifier is cut to 16 bits as in SelectApplication before the DF is deleted and taken
  // off the list.
  return apps.DeleteApplication(hDevice, static_cast<uint16_t>(pApp->ulAppID));
}

}  // extern "C"
