#pragma once
// The server side of the WebSocket opening handshake (RFC 6455 section 4.2.2).
#include <cstddef>
#include <memory>

inline constexpr size_t kHandshakeAnswerSize = 8192;

// The 101 answer for a request text (zero-terminated), in an 8192-byte zero-filled buffer.
std::unique_ptr<char[]> BuildHandshakeResponse(const char* request);

// SHA-1 (FIPS 180-1) of the text's bytes up to its terminating zero: 20 bytes.
std::unique_ptr<unsigned char[]> Sha1Digest(const char* text);

// Base64 (RFC 4648) of a 20-byte digest: 28 characters and a zero in a 29-byte buffer.
// Null when no digest is given.
std::unique_ptr<char[]> Base64EncodeDigest(const unsigned char* digest, size_t* length);
