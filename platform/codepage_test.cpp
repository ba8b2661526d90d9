/*
 * Checks the code-page conversions against known answers. Each case goes through UTF-16 in both
 * directions. Ill-formed or unmappable input must still finish, giving the documented default
 * characters. The lead-byte test is probed at both ends of its range.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using platform::LocalToUtf16;
using platform::Utf16ToLocal;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Both helpers chain two conversions, so a case passes only when the UTF-8 and local halves agree
// through the same UTF-16 text.
std::string LocalFromUtf8(std::string_view s) { return Utf16ToLocal(Utf8ToUtf16(s)); }
std::string Utf8FromLocal(std::string_view s) { return Utf16ToUtf8(LocalToUtf16(s)); }

// Known answers: GBK bytes from the GB 2312 / GBK code charts.
TEST(Codepage, KnownCharactersBothWays) {
  struct Case { const char* utf8; const char* gbk; };
  const Case cases[] = {
      {"成功", "\xB3\xC9\xB9\xA6"},
      {"中", "\xD6\xD0"},
      {"abc", "abc"},
      {"€", "\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalFromUtf8(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(Utf8FromLocal(c.gbk), c.utf8) << c.utf8;
  }
}

TEST(Codepage, IllFormedUtf8DoesNotStopTheConversion) {
  struct Case { std::string utf8; std::u16string utf16; };
  // A truncated but otherwise valid prefix is one maximal ill-formed subsequence and yields one
  // U+FFFD. In the surrogate and overlong cases every byte is its own subsequence and yields one
  // each.
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"a\xE4\xB8" "b", u"a\uFFFDb"},           // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE4\xB8", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
}

TEST(Codepage, CharacterTheCodePageLacksBecomesDefault) {
  // The astral character is one surrogate pair but becomes a single '?', so the pair is mapped as
  // one character, not as two halves.
  EXPECT_EQ(Utf16ToLocal(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(Utf16ToLocal(u"\u00E9"), "\xA8\xA6");  // é is in GBK
  EXPECT_EQ(Utf16ToLocal(u"\u0E01"), "?");          // Thai is not
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Codepage, BrokenDoubleByteInputGivesDefaultUnicodeChar) {
  EXPECT_EQ(LocalToUtf16("\xB3"), std::u16string(1, platform::kLocalDefaultUnicodeChar));
  // The lead byte becomes U+30FB, and the blank after it is read again as a character of its own.
  EXPECT_EQ(LocalToUtf16("\xB3 "), u"\u30FB ");  // a blank is no trail byte: kept
  EXPECT_EQ(LocalToUtf16("\xFF"), std::u16string(1, platform::kLocalDefaultUnicodeChar));
}

TEST(Codepage, LeadBytes) {
  EXPECT_FALSE(platform::IsLocalLeadByte(0x80));
  EXPECT_TRUE(platform::IsLocalLeadByte(0x81));
  EXPECT_TRUE(platform::IsLocalLeadByte(0xFE));
  EXPECT_FALSE(platform::IsLocalLeadByte(0xFF));
}

}  // namespace
