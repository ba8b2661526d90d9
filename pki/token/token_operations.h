#pragma once
// What the library does with a token, on an open session (TokenSessions).
#include <array>
#include <cstdint>
#include <string_view>

#include "pki/core/bytes.h"
#include "pki/core/digest.h"

namespace pki {

enum class PinKind { kUser, kUnblock };

// Verifies the PIN on the card; the session stays logged in with it until pkiLogout, a new
// opening or the release of its connection. `triesLeft`, when given, receives the PIN's tries
// left after the attempt (0 when the card does not tell).
int32_t Login(uint32_t device, uint32_t application, PinKind kind, std::string_view pin, int32_t* triesLeft);
// Drops what the card was told (its security state) and the session's login.
int32_t Logout(uint32_t device, uint32_t application);

// The certificate stored for `label`. With `bytes` null only its length is found (no file read).
int32_t ReadLabelCertificate(uint32_t device, uint32_t application, std::string_view label, Bytes* bytes,
                             uint32_t* length);

int32_t ReadSerial(uint32_t device, uint32_t application, std::array<uint8_t, 8>* serial);

struct TokenSignRequest {
  std::string_view label;
  std::string_view pin;  // verified first when not empty; else the session must be logged in
  DigestKind digest = DigestKind::kSha256;
  bool detached = false;
  ByteView content;
};

// The PKCS#7 SignedData of the content, signed with the label's key on the card. With
// `lengthOnly` the PIN is not used and no key operation is made: the result has the length.
int32_t SignWithToken(uint32_t device, uint32_t application, const TokenSignRequest& request, bool lengthOnly,
                      Bytes* der);

}  // namespace pki
