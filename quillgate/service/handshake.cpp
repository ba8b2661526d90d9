/*
 * Builds the WebSocket opening answer. It takes the client key from the request, appends the fixed
 * GUID, and hashes the result with a local SHA-1. It then base64-encodes the 20-byte digest into
 * the Sec-WebSocket-Accept header. Sha1Digest pads the text and hashes it in 64-byte blocks
 * through Sha1Block. Base64EncodeDigest encodes exactly 20 bytes, so it only fits a digest from
 * Sha1Digest.
 */
#include "quillgate/service/handshake.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kKeyMarker[] = "Key: ";
// At most this many characters after the marker are taken as the key.
constexpr size_t kKeyLength = 24;
constexpr char kAnswerTemplate[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: %s\r\n\r\n";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// n must be from 1 to 31, since a shift by 32 is undefined; the callers here use 1, 5 and 30.
std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t LoadBe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void StoreBe32(std::uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// FIPS 180-1 section 7: one 512-bit block into the five state words.
void Sha1Block(std::uint32_t h[5], const unsigned char* block) {
  std::uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = LoadBe32(block + 4 * t);
  // Each later schedule word is the rotate-by-one of four earlier words XORed together.
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t f, k;
    if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
    else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
    else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
    else { f = b ^ c ^ d; k = 0xCA62C1D6; }
    const std::uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d; d = c; c = Rotl(b, 30); b = a; a = temp;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

}  // namespace

std::unique_ptr<unsigned char[]> Sha1Digest(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t done = 0;
  // Full 64-byte blocks are hashed straight from the text; the remainder, under 64 bytes, goes
  // into tail. A null text gives length 0, so this loop does not run.
  for (; length - done >= 64; done += 64) Sha1Block(h, bytes + done);

  // Padding: 0x80, zeros, and the bit length in the last 8 bytes of the final block(s).
  unsigned char tail[128] = {};
  const size_t rest = length - done;
  // The rest > 0 guard keeps memcpy from being given a null source when text is null.
  if (rest > 0) std::memcpy(tail, bytes + done, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 bytes, so a rest of 56 or more spills into a second
  // block. Example: 60 bytes of text leave rest 60, so 0x80 goes at index 60 and the length fills
  // bytes 120 to 127.
  const size_t tailLength = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (size_t off = 0; off < tailLength; off += 64) Sha1Block(h, tail + off);

  auto digest = std::make_unique<unsigned char[]>(20);
  for (int i = 0; i < 5; ++i) StoreBe32(h[i], digest.get() + 4 * i);
  return digest;
}

std::unique_ptr<char[]> Base64EncodeDigest(const unsigned char* digest, size_t* length) {
  if (digest == nullptr) return nullptr;
  constexpr size_t kDigestLength = 20;
  // 20 bytes make six full groups and one two-byte group, which is 28 characters; the 29th byte
  // stays zero from make_unique and ends the string.
  auto out = std::make_unique<char[]>(29);
  size_t o = 0;
  for (size_t i = 0; i < kDigestLength; i += 3) {
    // n is 3 until the last group at i = 18, where it is 2, so that group ends in a single '='.
    const size_t n = kDigestLength - i < 3 ? kDigestLength - i : 3;
    std::uint32_t group = static_cast<std::uint32_t>(digest[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(digest[i + 1]) << 8;
    if (n > 2) group |= digest[i + 2];
    out[o++] = kBase64Alphabet[(group >> 18) & 0x3F];
    out[o++] = kBase64Alphabet[(group >> 12) & 0x3F];
    out[o++] = n > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out[o++] = n > 2 ? kBase64Alphabet[group & 0x3F] : '=';
  }
  if (length != nullptr) *length = o;
  return out;
}

std::unique_ptr<char[]> BuildHandshakeResponse(const char* request) {
  auto answer = std::make_unique<char[]>(kHandshakeAnswerSize);
  const char* text = request != nullptr ? request : "";
  // Only the first "Key: " counts, whatever header it ends; the key is the 24 characters after
  // it, untrimmed.
  const char* marker = std::strstr(text, kKeyMarker);
  std::string key;
  if (marker != nullptr) {
    const char* start = marker + std::strlen(kKeyMarker);
    // strnlen stops at an earlier string end, so a key cut short by the end of the request is used
    // as it is. With no marker, only the GUID is hashed.
    key.assign(start, strnlen(start, kKeyLength));
  }
  key += kGuid;
  const auto digest = Sha1Digest(key.c_str());
  size_t acceptLength = 0;
  const auto accept = Base64EncodeDigest(digest.get(), &acceptLength);
  // snprintf cuts the answer to fit kHandshakeAnswerSize, terminator included.
  std::snprintf(answer.get(), kHandshakeAnswerSize, kAnswerTemplate, accept.get());
  return answer;
}
