/*
 * Result codes returned by the driver's entries, with 0 for success. Driver-side failures have
 * fixed codes just above kResultCardRefusalBase. A card refusal is that base plus the two-byte
 * status word. kResultMoreData and the session-key code lie outside that scheme.
 */
#pragma once
// The driver's result codes; every entry returns one of these, 0 for success.
#include <cstdint>

namespace ostrelic {

inline constexpr uint32_t kResultOk = 0x00000000;
inline constexpr uint32_t kResultNullPointer = 0x10000001;
inline constexpr uint32_t kResultLengthOnly = 0x10000002;  // no buffer: the needed length is returned
inline constexpr uint32_t kResultRsaObject = 0x10000003;
inline constexpr uint32_t kResultDevice = 0x10000004;
inline constexpr uint32_t kResultNullDevice = 0x10000005;
inline constexpr uint32_t kResultTransmit = 0x10000006;
inline constexpr uint32_t kResultFreeSizeOrClearRefused = 0x10000007;
inline constexpr uint32_t kResultTotalSizeOrVersionRefused = 0x10000008;
inline constexpr uint32_t kResultOutOfRange = 0x10000009;
inline constexpr uint32_t kResultBadPublicKey = 0x1000000A;
inline constexpr uint32_t kResultBadPrivateKey = 0x1000000B;
inline constexpr uint32_t kResultContainersFull = 0x1000000C;
// Equals kResultCardRefusalBase + 0x6700, the same value StatusToResult gives for status 67 00.
inline constexpr uint32_t kResultWrongLength = 0x10006700;
// Equals the base plus 0x6984, which is also the code for every random-number refusal.
inline constexpr uint32_t kResultRandomRefused = 0x10006984;
inline constexpr uint32_t kResultNoContainer = 0x10006A82;
inline constexpr uint32_t kResultCardRefusalBase = 0x10000000;  // + the status word
// Lacks the 0x10000000 bit that every refusal code here carries.
inline constexpr uint32_t kResultMoreData = 0x00006100;
inline constexpr uint32_t kResultOtherRefusal = 0x10001111;
inline constexpr uint32_t kResultScb2SessionKeyRefused = 0x88000044;

}  // namespace ostrelic
