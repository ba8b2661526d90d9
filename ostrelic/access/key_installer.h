#pragma once
// The one card command that puts a key or a PIN digest into the key file of the current DF.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint32_t kMaxKeyValueLength = 16;
inline constexpr uint32_t kKeyTrailerLength = 4;

class CKeyInstaller {
 public:
  // Refuses a null record (kResultNullPointer) and a value of 0 or more than 16 bytes
  // (kResultWrongLength) before any card traffic. `pucTrailer`, when given, holds 4 bytes sent
  // after the value.
  uint32_t InstallorUpdateKey(DEVHANDLE hDevice, const KEY_INSTALL_INFO* pKeyInfo, const uint8_t* pucTrailer = nullptr);
};

}  // namespace ostrelic
