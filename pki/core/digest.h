#pragma once
// The digest algorithms the library signs and verifies with, by the numbers callers use.
#include <openssl/evp.h>

#include <optional>

#include "pki/core/bytes.h"

namespace pki {

enum class DigestKind { kSha1, kSha256 };

// 1 = SHA-1, 2 = SHA-256; nullopt for any other number.
std::optional<DigestKind> DigestFromNumber(int32_t number);
const EVP_MD* DigestMd(DigestKind kind);
int DigestNid(DigestKind kind);
Bytes Digest(DigestKind kind, ByteView data);

// EMSA-PKCS1-v1_5 (RFC 8017, section 9.2): 00 01 FF..FF 00 DigestInfo, `modulusBytes` long;
// empty when the modulus is too short for the DigestInfo.
Bytes Pkcs1SignatureBlock(DigestKind kind, ByteView digest, size_t modulusBytes);

}  // namespace pki
