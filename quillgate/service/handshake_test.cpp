/*
 * Checks SHA-1, Base64 and the 101 answer against known values: FIPS 180-1 and RFC 6455 samples
 * plus inputs at the padding boundaries. Answer and AcceptFor rebuild the expected response
 * independently from a key text, so each case only states which key the builder is expected to
 * use.
 */
#include "quillgate/service/handshake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes each byte as two lowercase hex digits, high nibble first: 0xa9 becomes "a9".
std::string Hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// FIPS 180-1 appendices A and B, and the empty message.
TEST(Sha1Digest, KnownAnswers) {
  struct Case { std::string input; const char* digest; };
  // At 55 bytes the 0x80 marker and the 8-byte length still fit in one 64-byte block. At 56 a
  // second block is needed, and at 64 all the padding moves into a block of its own.
  const Case cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // 55, 56 and 64 bytes, the padding boundaries (values from Python's hashlib)
      {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
  };
  for (const auto& c : cases) {
    const auto digest = Sha1Digest(c.input.c_str());
    EXPECT_EQ(Hex(digest.get(), 20), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Base64EncodeDigest, Table) {
  struct Case { unsigned char fill; const char* text; };
  // Twenty bytes are six full 3-byte groups, giving 24 characters, plus two bytes that give 3
  // characters and one "=", 28 in all. For 0xFF the last group is 111100, which encodes as "8".
  const Case cases[] = {
      {0x00, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="},
      {0xFF, "//////////////////////////8="},
  };
  for (const auto& c : cases) {
    unsigned char digest[20];
    std::memset(digest, c.fill, sizeof digest);
    size_t length = 0;
    const auto text = Base64EncodeDigest(digest, &length);
    EXPECT_EQ(length, 28u);
    EXPECT_STREQ(text.get(), c.text);
  }
  const auto abc = Sha1Digest("abc");
  size_t length = 0;
  EXPECT_STREQ(Base64EncodeDigest(abc.get(), &length).get(), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(Base64EncodeDigest(nullptr, &length), nullptr);
}

std::string Answer(const char* accept) {
  return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: ") + accept + "\r\n\r\n";
}

std::string AcceptFor(const std::string& key) {
  // The key is joined with the fixed GUID of RFC 6455, hashed, and Base64-encoded, which is how
  // the accept value is defined.
  const auto digest = Sha1Digest((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").c_str());
  size_t length = 0;
  return Base64EncodeDigest(digest.get(), &length).get();
}

// RFC 6455 section 1.3.
TEST(BuildHandshakeResponse, RfcSample) {
  const char* request =
      "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://example.com\r\n"
      "Sec-WebSocket-Protocol: chat, superchat\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const auto answer = BuildHandshakeResponse(request);
  const std::string expected = Answer("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(std::string(answer.get()), expected);
  // The 129 bytes are 34 for the status line, 20 and 21 for the Upgrade and Connection lines, 22
  // for the accept header name, 28 for its value and 4 for the closing blank line.
  EXPECT_EQ(expected.size(), 129u);
}

TEST(BuildHandshakeResponse, KeyTakenLiterally) {
  struct Case { const char* request; std::string key; };
  const Case cases[] = {
      // The first "Key: " counts, whichever header it ends.
      {"X-Api-Key: AAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       "AAAAAAAAAAAAAAAAAAAAAAAA"},
      // Two blanks: the key starts with a blank and loses its last character.
      {"Sec-WebSocket-Key:  dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n", " dGhlIHNhbXBsZSBub25jZQ="},
      // A short key at the end of the text: what there is.
      {"Sec-WebSocket-Key: abc", "abc"},
  };
  for (const auto& c : cases) {
    const auto answer = BuildHandshakeResponse(c.request);
    EXPECT_EQ(std::string(answer.get()), Answer(AcceptFor(c.key).c_str())) << c.request;
  }
}

}  // namespace
