#pragma once
// Base64 with the standard alphabet and padding (RFC 4648, section 4), decoded strictly: no
// line breaks or blanks, a length that is a multiple of 4, padding only at the end and zero
// bits under it (section 3.5), so every text has exactly one byte string and back.
#include <optional>
#include <string>

#include "pki/core/bytes.h"

namespace pki {

std::string Base64Encode(ByteView bytes);
// nullopt for any text that is not canonical base64.
std::optional<Bytes> Base64Decode(std::string_view text);

}  // namespace pki
