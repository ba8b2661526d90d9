#pragma once
// The master file and the application DFs: each made with its key file, its two PINs and its
// identifier-history files, then selected, left and deleted. Stateless.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint16_t kMasterFileId = 0x3F00;

class CAppManager {
 public:
  // The MF when the low 16 bits of ulAppID are 0x3F00, otherwise a DF in the MF, left current.
  // Retry counts above 15 are refused before the first command, so no half-built DF is left.
  uint32_t CreateApplication(DEVHANDLE hDevice, const APP_INFO& app);
  uint32_t SelectApplication(DEVHANDLE hDevice, uint16_t usAppID);
  uint32_t ExitApplication(DEVHANDLE hDevice);
  // Deletes the DF from the MF and from the MF's list of applications.
  uint32_t DeleteApplication(DEVHANDLE hDevice, uint16_t usAppID);

  uint32_t CreateMF(DEVHANDLE hDevice, const APP_INFO& app);
  uint32_t CreateDF(DEVHANDLE hDevice, const APP_INFO& app);
  uint32_t CreateKeyFile(DEVHANDLE hDevice);
};

}  // namespace ostrelic
