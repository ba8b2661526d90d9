#pragma once
// The two PINs of the current DF, keys 0xF2 (user) and 0xF1 (unblock) of its key file: verify,
// change, retry counts, unblock, install. Stateless; the entries check the PIN texts.
#include <cstdint>

#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint8_t kPinUser = 0xF2;
inline constexpr uint8_t kPinUnblock = 0xF1;
// A retry count fills one nibble of the install parameter byte; larger ones are refused as the
// card refuses incorrect data.
inline constexpr uint8_t kMaxPinRetries = 15;
inline constexpr uint32_t kResultRetriesOutOfRange = kResultCardRefusalBase + 0x6A80;
// OpenSSL could not make a digest: the driver's code for OpenSSL failing it.
inline constexpr uint32_t kResultDigestUnavailable = kResultRsaObject;

class CPinManager {
 public:
  // ucUserPin for the user PIN, ucUnblockPin for the unblock PIN; another kind: kResultOutOfRange.
  uint32_t VerifyPin(DEVHANDLE hDevice, uint8_t ucKind, const PIN_INFO& pin);
  // From ucUserPin to ucUserPinNew, or from ucUnblockPin to ucUnblockPinNew.
  uint32_t ChangePin(DEVHANDLE hDevice, uint8_t ucKind, const PIN_INFO& pin);
  // Tries left of one PIN; 0 on any failure.
  uint32_t GetPinRetries(DEVHANDLE hDevice, uint8_t ucKind, uint8_t* pucRetries);
  // Verifies the unblock PIN, then installs ucUserPin with ucUserPinRetries tries.
  uint32_t UnblockPin(DEVHANDLE hDevice, const PIN_INFO& pin);
  uint32_t InstallUserPin(DEVHANDLE hDevice, const PIN_INFO& pin);
  uint32_t InstallUnblockPin(DEVHANDLE hDevice, const PIN_INFO& pin);
};

}  // namespace ostrelic
