#include "quillgate/requests/request_message.h"

#include <gtest/gtest.h>

#include <climits>

#include "quillgate/requests/local_text.h"

namespace {

struct TagCase {
  const char* name;
  std::string text;
  std::string open, close;
  std::string expected;
};

const std::string kMethodOpen = "<ocxMethod>", kMethodClose = "</ocxMethod>";

TEST(ExtractTagTest, FindsValuesByPlainSearchFromTheStart) {
  const TagCase cases[] = {
      {"method before paraNum", "<ocxMethod>BLicEnd</ocxMethod><paraNum>0</paraNum>", kMethodOpen,
       kMethodClose, "BLicEnd"},
      {"paraNum first, text around", "xx<paraNum>0</paraNum>yy<ocxMethod>BLicEnd</ocxMethod>zz",
       kMethodOpen, kMethodClose, "BLicEnd"},
      {"missing closing tag", "<ocxMethod>BLicEnd", kMethodOpen, kMethodClose, ""},
      {"closing tag before opening tag", "<para1></ocxMethod></para1><ocxMethod>BLicEnd</ocxMethod>",
       kMethodOpen, kMethodClose, ""},
      // No opening tag: the value runs from position L - 1 to the closing tag.
      {"ten characters then the name", "0123456789BLicEnd</ocxMethod>", kMethodOpen, kMethodClose,
       "BLicEnd"},
      {"neither tag", "plain text", kMethodOpen, kMethodClose, ""},
      {"only the first of two elements", "<para1>first</para1><para1>second</para1>", "<para1>",
       "</para1>", "first"},
      {"spaces belong to the value", "<paraNum> 1</paraNum>", "<paraNum>", "</paraNum>", " 1"},
      {"markup characters kept", "<para1>a<b>&c</para1>", "<para1>", "</para1>", "a<b>&c"},
      {"empty value", "<para1></para1>", "<para1>", "</para1>", ""},
      // GBK characters whose trail bytes read as ASCII ('\' 0x5C, '|' 0x7C, '@' 0x40) are taken
      // whole, and a tag right after a double-byte character is found.
      {"double-byte value", "<para2>" + LocalText("乗亅丂码") + "</para2>", "<para2>", "</para2>",
       LocalText("乗亅丂码")},
      // The service's tags begin with '<', which is never a GBK trail byte; the rule shows with a
      // tag that begins with a letter: the 'B' inside 丅 (81 42) is not a match.
      {"no match on a trail byte", LocalText("丅") + "B7E", "B", "E", "7"},
      // A lead byte pairs with whatever follows it, so a '<' right after a stray lead byte is
      // not where a tag begins (text converted from UTF-8 never holds a stray lead byte).
      {"stray lead byte before the tag", "\x81<ocxMethod>BLicEnd</ocxMethod>", kMethodOpen, kMethodClose,
       "d>BLicEnd"},
  };
  for (const TagCase& c : cases) EXPECT_EQ(ExtractTag(c.text, c.open, c.close), c.expected) << c.name;
}

TEST(ExtractTagTest, ParseRequestTakesMethodAndParaNum) {
  const RequestMessage m = ParseRequest("<paraNum>2</paraNum><ocxMethod>BLicLogin</ocxMethod>");
  EXPECT_EQ(m.method, "BLicLogin");
  EXPECT_EQ(m.paraNum, "2");
  EXPECT_EQ(ExtractParameter("<para6>six</para6><para1>one</para1>", 6), "six");
}

TEST(ParseDecimalTest, ReadsLikeAtoiWithinInt32) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"", 0},           {"abc", 0},         {"42", 42},
      {"  \t-17x", -17}, {"+5", 5},          {"33772", 33772},
      {" 1", 1},         {"- 1", 0},         {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},            {"2147483648", INT32_MAX},  // saturates, like strtol
      {"-99999999999999999999", INT32_MIN},  {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
}

TEST(BuildErrorTailTest, WritesCodeAndMessageElements) {
  std::string answer = "<ocxMethod></ocxMethod><retData></retData>";
  BuildErrorTail(answer, -140124, "m");
  EXPECT_EQ(answer,
            "<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode>"
            "<errorMessage>m</errorMessage>");
  std::string empty;
  BuildErrorTail(empty, 7, "");
  EXPECT_EQ(empty, "<errorCode>7</errorCode><errorMessage></errorMessage>");
}

}  // namespace
