#pragma once
// WebSocket frames as the service reads and writes them (RFC 6455 section 5.2), and the
// conversions between the local code page and UTF-8 that go with them.
#include <cstddef>
#include <memory>
#include <string>

// Size of a decoded payload buffer: payloads of up to 8191 bytes stay zero-terminated.
inline constexpr size_t kDecodedFrameSize = 8192;
// Header bytes plus the zero byte that EncodeFrame writes after the payload.
inline constexpr size_t kFrameOverhead = 11;

// Decodes the one frame at the start of data. Null when FIN or MASK is clear, when the
// declared payload runs past the received bytes, or when it does not fit 8191 bytes.
std::unique_ptr<char[]> DecodeFrame(const unsigned char* data, size_t count);

// Writes one unmasked text frame holding the UTF-8 form of ansiText, followed by a zero byte.
// Returns 0 and the frame length; -1 (nothing written) when capacity is too small.
int EncodeFrame(const char* ansiText, unsigned char* buffer, size_t capacity, size_t* frameLength);

void AnsiToUtf8(const char* ansiText, std::string& utf8Out);
void Utf8ToAnsi(const char* utf8Text, std::string& ansiOut);
