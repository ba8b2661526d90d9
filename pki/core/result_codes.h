#pragma once
// The library's result codes: those of the service's error table, so every failure reaches a
// page with its message. docs/pki.md lists which situation gives which code.
#include <cstdint>

namespace pki {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = 0x0A000001;             // a signature that does not verify, a card refusal without a closer code
inline constexpr int32_t kUnexpected = 0x0A000002;         // an internal failure (OpenSSL could not build an object)
inline constexpr int32_t kNotInitialised = 0x0A00000C;     // a handle that no open session carries
inline constexpr int32_t kBufferTooSmall = 0x0A00000E;     // "memory error": the caller's buffer is too small
inline constexpr int32_t kKeyNotFound = 0x0A00001B;
inline constexpr int32_t kCertificateNotFound = 0x0A00001C;
inline constexpr int32_t kDeviceRemoved = 0x0A000023;
inline constexpr int32_t kPinIncorrect = 0x0A000024;
inline constexpr int32_t kPinBlocked = 0x0A000025;
inline constexpr int32_t kPinLength = 0x0A000027;
inline constexpr int32_t kNoApplication = 0x0A00002E;
inline constexpr int32_t kHashNotSupported = 0x0A000032;
inline constexpr int32_t kDriverLoad = 0x0E000010;         // the driver file is there but cannot be loaded
inline constexpr int32_t kInvalidArgument = -140002;
inline constexpr int32_t kDriverMissing = -140007;         // no driver file
inline constexpr int32_t kDriverFunctions = -140008;       // no usable function set in it
inline constexpr int32_t kBase64 = -140107;
inline constexpr int32_t kDataFormat = -140108;            // a certificate or signature that does not parse
inline constexpr int32_t kSignatureNotSupported = -140109; // a signature type or algorithm we do not make
inline constexpr int32_t kNotLoggedIn = -140110;
inline constexpr int32_t kSelectDevice = -140111;          // no n-th reader with a card
inline constexpr int32_t kNoDevice = -140114;              // no reader holds a card
inline constexpr int32_t kCertificateKeyMismatch = -140116;

}  // namespace pki
