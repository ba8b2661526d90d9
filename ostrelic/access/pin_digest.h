#pragma once
// A PIN never goes to the card as text: the card holds and checks the MD5 digest (RFC 1321) of
// the whole 32-byte PIN field, zero tail included.
#include <cstddef>
#include <cstdint>

namespace ostrelic {

inline constexpr std::size_t kPinFieldLength = 32;
inline constexpr std::size_t kPinDigestLength = 16;

// False when OpenSSL cannot make the digest; `digest` is then all zero.
bool PinDigest(const uint8_t (&field)[kPinFieldLength], uint8_t (&digest)[kPinDigestLength]);

}  // namespace ostrelic
