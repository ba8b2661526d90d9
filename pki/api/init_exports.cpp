// Opening, login and ending of token sessions.
#include <algorithm>
#include <cstring>

#include "pki/api/c_boundary.h"
#include "pki/eblpkiapi.h"
#include "pki/token/token_layout.h"
#include "pki/token/token_operations.h"
#include "pki/token/token_sessions.h"

namespace {

using namespace pki;

// The minimum sizes of pOut1 and pOut2 whenever a caller passes them. Both buffers are zeroed to
// their full size.
constexpr size_t kInitOut1Bytes = 64;
constexpr size_t kInitOut2Bytes = 84;
// strnlen reads at most 64 bytes, so an identity longer than 63 is refused without being read to
// its end.
constexpr size_t kMaxIdentityLength = 63;

// Big-endian: 0x01020304 is stored as 01 02 03 04.
void PutBe32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// pOut1: the reader's name. pOut2: serial number (8 bytes), total and free card bytes (4 each,
// big-endian), zero bytes after them.
int32_t OpenSession(const char* szApp, int32_t ordinal, uint32_t* phDevice, uint32_t* phApplication,
                    uint8_t* pOut1, uint8_t* pOut2) {
  if (szApp == nullptr || *szApp == '\0' || strnlen(szApp, kMaxIdentityLength + 1) > kMaxIdentityLength ||
      phDevice == nullptr || phApplication == nullptr)
    return kInvalidArgument;
  *phDevice = 0;
  *phApplication = 0;
  OpenedSession opened;
  const int32_t r = TokenSessions::Instance().Open(ordinal, &opened);
  if (r != kOk) return r;
  *phDevice = opened.device;
  *phApplication = opened.application;
  if (pOut1 != nullptr) {
    std::memset(pOut1, 0, kInitOut1Bytes);
    // At most 63 bytes of the reader name are copied into the zeroed buffer, so pOut1 always ends
    // with a zero byte.
    std::memcpy(pOut1, opened.reader.data(), std::min(opened.reader.size(), kInitOut1Bytes - 1));
  }
  if (pOut2 != nullptr) {
    std::memset(pOut2, 0, kInitOut2Bytes);
    std::copy(opened.serial.begin(), opened.serial.end(), pOut2);
    PutBe32(pOut2 + 8, opened.totalSize);
    PutBe32(pOut2 + 12, opened.freeSize);
  }
  return kOk;
}

}  // namespace

extern "C" {

int32_t pkiInitApp(const char* szApp, uint32_t* phDevice, uint32_t* phApplication, uint8_t* pOut1, uint8_t* pOut2) {
  return AtCBoundary([&] { return OpenSession(szApp, 1, phDevice, phApplication, pOut1, pOut2); });
}

int32_t pkiSoftInitApp(const char* szApp, int32_t mode, uint32_t* phDevice, uint32_t* phApplication, uint8_t* pOut1,
                       uint8_t* pOut2) {
  return AtCBoundary([&] {
    // Negative modes are refused. Mode 0 and mode 1 both open the first reader.
    if (mode < 0) return kInvalidArgument;
    // Mode n names the n-th reader with a card; 0 the first, as pkiInitApp.
    return OpenSession(szApp, std::max<int32_t>(mode, 1), phDevice, phApplication, pOut1, pOut2);
  });
}

int32_t pkiEnd(uint32_t hDevice, uint32_t hApplication) {
  return AtCBoundary([&] { return TokenSessions::Instance().End(hDevice, hApplication); });
}

int32_t pkiLogout(uint32_t hDevice, uint32_t hApplication) {
  return AtCBoundary([&] { return Logout(hDevice, hApplication); });
}

int32_t pkiLoginEx(uint32_t hDevice, uint32_t hApplication, int32_t loginType, const char* szPin, int32_t* pOut) {
  return AtCBoundary([&] {
    if (szPin == nullptr) return kInvalidArgument;
    PinKind kind;
    switch (loginType) {
      case 1: kind = PinKind::kUser; break;
      case 2: kind = PinKind::kUnblock; break;
      default: return kInvalidArgument;
    }
    // Cleared before Login, so a value left by the caller does not survive a login that fails
    // early.
    if (pOut != nullptr) *pOut = 0;
    // Longer than any PIN the card holds: refused without reading further.
    const size_t length = strnlen(szPin, kMaxPinLength + 1);
    return Login(hDevice, hApplication, kind, std::string_view(szPin, length), pOut);
  });
}

}  // extern "C"
