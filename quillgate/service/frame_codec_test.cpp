/*
 * Tests frame decoding and encoding and the code page conversions. Masked frames are built with
 * MaskedFrame and read through Decoded, which turns a null decode into the text <null>. The decode
 * cases cover the FIN and MASK checks, truncation, the 8191-byte limit and each length form. The
 * encode cases check the header bytes, the trailing zero, and that a short buffer is not written.
 */
#include "quillgate/service/frame_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// lengthForm 0 picks the shortest form; 16 forces the two-byte extended length and any other value
// the eight-byte form, so small payloads can be sent in longer forms. The key is the same one as
// in the RfcMaskedHello frame bytes.
Bytes MaskedFrame(unsigned char byte0, const std::string& payload, int lengthForm = 0) {
  const unsigned char key[4] = {0x37, 0xFA, 0x21, 0x3D};
  Bytes frame{byte0};
  const size_t n = payload.size();
  if (lengthForm == 0 && n < 126) {
    frame.push_back(static_cast<unsigned char>(0x80 | n));
  } else if (lengthForm == 0 || lengthForm == 16) {
    frame.insert(frame.end(), {0x80 | 126, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  } else {
    frame.push_back(0x80 | 127);
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<unsigned char>(static_cast<uint64_t>(n) >> (8 * i)));
  }
  frame.insert(frame.end(), key, key + 4);
  for (size_t i = 0; i < n; ++i) frame.push_back(static_cast<unsigned char>(payload[i]) ^ key[i % 4]);
  return frame;
}

std::string Decoded(const Bytes& frame) {
  const auto payload = DecodeFrame(frame.data(), frame.size());
  // The payload is read as a C string, so the result ends at the first zero byte after the decoded
  // bytes.
  return payload ? std::string(payload.get()) : std::string("<null>");
}

// RFC 6455 section 5.7: a masked "Hello".
TEST(DecodeFrame, RfcMaskedHello) {
  const Bytes frame{0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
  const auto payload = DecodeFrame(frame.data(), frame.size());
  ASSERT_NE(payload, nullptr);
  // Comparing eight bytes checks the zero fill after the five payload bytes; the last buffer byte
  // is checked as well.
  EXPECT_EQ(std::memcmp(payload.get(), "Hello\0\0\0", 8), 0);
  EXPECT_EQ(payload[kDecodedFrameSize - 1], 0);
}

TEST(DecodeFrame, Shapes) {
  Bytes unmasked{0x81, 0x05, 'H', 'e', 'l', 'l', 'o'};
  Bytes twoFrames = MaskedFrame(0x81, "first");
  const Bytes second = MaskedFrame(0x81, "second");
  twoFrames.insert(twoFrames.end(), second.begin(), second.end());
  Bytes truncated = MaskedFrame(0x81, "Hello");
  truncated.pop_back();
  struct Case { const char* name; Bytes frame; std::string expected; };
  // The opcode is not checked, so a final continuation and a close frame decode like text. A
  // 64-bit length of all ones fails the length check instead of overflowing.
  const Case cases[] = {
      {"FIN clear", MaskedFrame(0x01, "Hello"), "<null>"},
      {"MASK clear", unmasked, "<null>"},
      {"final continuation", MaskedFrame(0x80, "tail"), "tail"},
      {"close frame decodes as text", MaskedFrame(0x88, "\x03\xE8" "bye"), "\x03\xE8" "bye"},
      {"only the first frame", twoFrames, "first"},
      {"payload runs past the bytes", truncated, "<null>"},
      {"header cut short", Bytes{0x81, 0xFE, 0x00}, "<null>"},
      {"no key", Bytes{0x81, 0x80, 0x01}, "<null>"},
      {"one byte", Bytes{0x81}, "<null>"},
      {"empty payload", MaskedFrame(0x81, ""), ""},
      {"16-bit form, 8191 bytes", MaskedFrame(0x81, std::string(8191, 'a')), std::string(8191, 'a')},
      {"16-bit form, 8192 bytes", MaskedFrame(0x81, std::string(8192, 'a')), "<null>"},
      {"64-bit form, small", MaskedFrame(0x81, "abc", 64), "abc"},
      {"64-bit form, huge length", Bytes{0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5},
       "<null>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(c.frame), c.expected) << c.name;
  EXPECT_EQ(DecodeFrame(nullptr, 0), nullptr);
}

TEST(EncodeFrame, HeaderForms) {
  struct Case { size_t n; Bytes header; };
  const Case cases[] = {
      {0, {0x81, 0x00}},
      {5, {0x81, 0x05}},
      {125, {0x81, 125}},
      {126, {0x81, 126, 0x00, 126}},
      {65535, {0x81, 126, 0xFF, 0xFF}},
      {65536, {0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string text(c.n, 'x');
    // n + kFrameOverhead is enough for the largest header plus the zero byte; the 0xEE fill makes
    // a missing zero byte visible.
    std::vector<unsigned char> buffer(c.n + kFrameOverhead, 0xEE);
    size_t frameLength = 0;
    ASSERT_EQ(EncodeFrame(text.c_str(), buffer.data(), buffer.size(), &frameLength), 0);
    EXPECT_EQ(frameLength, c.header.size() + c.n) << c.n;
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), buffer.begin())) << c.n;
    EXPECT_EQ(buffer[frameLength], 0) << "zero byte after the payload, " << c.n;
  }
}

TEST(EncodeFrame, ChineseGrowsInUtf8) {
  std::vector<unsigned char> buffer(32, 0xEE);
  size_t frameLength = 0;
  ASSERT_EQ(EncodeFrame("\xB3\xC9\xB9\xA6", buffer.data(), buffer.size(), &frameLength), 0);  // GBK 成功
  // The four local bytes become six UTF-8 bytes, so the length byte is 6 and the frame is 8 bytes
  // before its zero.
  const Bytes expected{0x81, 6, 0xE6, 0x88, 0x90, 0xE5, 0x8A, 0x9F, 0x00};
  EXPECT_EQ(frameLength, 8u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST(EncodeFrame, TooSmallBufferIsLeftUntouched) {
  std::vector<unsigned char> buffer(8, 0xEE);  // "Hello" needs 2 + 5 + 1
  size_t frameLength = 99;
  // Capacity 7 is one short of 2 + 5 + 1, so nothing is written and frameLength keeps its value.
  EXPECT_EQ(EncodeFrame("Hello", buffer.data(), 7, &frameLength), -1);
  EXPECT_EQ(frameLength, 99u);
  for (unsigned char b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST(TextConversion, BothWays) {
  // out starts non-empty to show that each conversion replaces its output instead of appending to
  // it.
  std::string out = "stale";
  Utf8ToAnsi("\xE6\x88\x90\xE5\x8A\x9F", out);
  EXPECT_EQ(out, "\xB3\xC9\xB9\xA6");
  AnsiToUtf8("\xB3\xC9\xB9\xA6", out);
  EXPECT_EQ(out, "\xE6\x88\x90\xE5\x8A\x9F");
  Utf8ToAnsi("a\xFF" "b", out);  // ill-formed UTF-8 goes on; U+FFFD is not in GBK
  EXPECT_EQ(out, "a?b");
  AnsiToUtf8("", out);
  EXPECT_EQ(out, "");
}

}  // namespace
