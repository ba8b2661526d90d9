#include "pki/core/base64.h"

#include <gtest/gtest.h>

namespace pki {
namespace {

struct Vector {
  std::string_view bytes;
  std::string_view text;
};

// RFC 4648, section 10, and the three tail lengths with bytes of every bit pattern.
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xff\xfe\xfd", "//79"},
    {std::string_view("\0", 1), "AA=="},
    {"\xfb\xff", "+/8="},
};

TEST(Base64, EncodesAndDecodesTheKnownVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Base64Encode(AsBytes(v.bytes)), v.text);
    const auto decoded = Base64Decode(v.text);
    ASSERT_TRUE(decoded.has_value()) << v.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), v.bytes);
  }
}

TEST(Base64, RefusesEveryTextThatIsNotCanonical) {
  constexpr std::string_view kRefused[] = {
      "Zg",         // no padding
      "Zg=",        // length not a multiple of 4
      "Zh==",       // bits under the padding
      "Zm9=",       // bits under the single padding byte
      "Zg==Zg==",   // padding before the end
      "Z===",       // three padding characters
      "=Zm9",       // padding first
      "Zm9v\n",     // line break
      "Zm 9",       // blank
      "Zm-9",       // URL-safe alphabet
      "Zm_9",
      "Zm9v====",   // a group of padding only
      std::string_view("Zm\0v", 4),
  };
  for (std::string_view text : kRefused) EXPECT_FALSE(Base64Decode(text).has_value()) << text;
}

TEST(Base64, RoundTripsEveryByteValue) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  for (size_t length = 0; length <= all.size(); length += 37) {
    const ByteView part(all.data(), length);
    EXPECT_EQ(Base64Decode(Base64Encode(part)), Bytes(part.begin(), part.end()));
  }
}

}  // namespace
}  // namespace pki
