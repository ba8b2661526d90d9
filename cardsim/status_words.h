#pragma once
// Status words the virtual card answers with (ISO/IEC 7816-4, section 5.6).
#include <cstdint>

namespace cardsim::sw {

inline constexpr uint16_t kOk = 0x9000;
inline constexpr uint16_t kMoreData = 0x6100;             // 61 xx: xx bytes wait for GET RESPONSE
inline constexpr uint16_t kWrongPinBase = 0x63C0;         // 63 Cx: wrong PIN, x tries left
inline constexpr uint16_t kMemoryFailure = 0x6581;
inline constexpr uint16_t kWrongLength = 0x6700;
inline constexpr uint16_t kIncompatibleFile = 0x6981;     // command incompatible with file structure
inline constexpr uint16_t kSecurityNotSatisfied = 0x6982;
inline constexpr uint16_t kPinBlocked = 0x6983;
inline constexpr uint16_t kReferenceNotUsable = 0x6984;   // key file holds no usable key
inline constexpr uint16_t kConditionsNotSatisfied = 0x6985;
inline constexpr uint16_t kNotAllowed = 0x6986;           // no current EF, or never allowed
inline constexpr uint16_t kWrongData = 0x6A80;
inline constexpr uint16_t kFunctionNotSupported = 0x6A81;
inline constexpr uint16_t kFileNotFound = 0x6A82;
inline constexpr uint16_t kNotEnoughMemory = 0x6A84;
inline constexpr uint16_t kWrongP1P2 = 0x6A86;
inline constexpr uint16_t kReferenceNotFound = 0x6A88;   // key not in the key file
inline constexpr uint16_t kFileExists = 0x6A89;
inline constexpr uint16_t kWrongOffset = 0x6B00;
inline constexpr uint16_t kWrongLe = 0x6C00;              // 6C xx: resend with Le = xx
inline constexpr uint16_t kUnknownInstruction = 0x6D00;
inline constexpr uint16_t kUnknownClass = 0x6E00;

}  // namespace cardsim::sw
