#pragma once
// The card's RSA-1024 key pairs: the layouts of its public and private key files, on-card
// generation with OpenSSL, and the raw operations, the private one computed from the CRT
// values that the private key file holds.
#include <optional>

#include "cardsim/bytes.h"

namespace cardsim {

inline constexpr std::size_t kRsaBytes = 128;
inline constexpr std::size_t kPublicKeyFileBytes = 146;
inline constexpr std::size_t kPrivateKeyFileBytes = 343;

struct RsaPublicKey {
  Bytes n;  // big-endian, 128 bytes
  Bytes e;  // big-endian
};

struct RsaCrtKey {
  Bytes p, q, dp, dq, qinv;  // big-endian; qinv = q^-1 mod p
};

std::optional<RsaPublicKey> ParsePublicKeyFile(ByteView content);
std::optional<RsaCrtKey> ParsePrivateKeyFile(ByteView content);
Bytes BuildPublicKeyFile(const RsaPublicKey& key);
Bytes BuildPrivateKeyFile(const RsaCrtKey& key);

// A fresh 1024-bit pair with exponent 65537; false when OpenSSL fails.
bool GenerateRsaKeyPair(RsaPublicKey* pub, RsaCrtKey* priv);
// The public key that belongs to a private key: n = p q, e = dp^-1 mod (p - 1).
std::optional<RsaPublicKey> PublicKeyOf(const RsaCrtKey& key);

// Raw RSA on one 128-byte block; nullopt when the block is not below the modulus.
std::optional<Bytes> RsaPublicOperation(const RsaPublicKey& key, ByteView block);
std::optional<Bytes> RsaPrivateOperation(const RsaCrtKey& key, ByteView block);

// Key transport: PKCS#1 v1.5 encryption padding (RFC 8017, section 7.2) around the value.
std::optional<Bytes> WrapKeyValue(const RsaPublicKey& key, ByteView value);
std::optional<Bytes> UnwrapKeyValue(const RsaCrtKey& key, ByteView wrapped);

}  // namespace cardsim
