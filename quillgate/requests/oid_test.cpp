/*
 * Checks SplitOidList against its bounds, EncodeOidDigits against hand-worked X.690 encodings and
 * limits, and BLicAnalysisByOID's lookup: which value follows the key, how hex is read, where a
 * value ends and when nothing is found.
 */
#include "quillgate/requests/oid_list.h"
#include "quillgate/requests/oid_lookup.h"
#include "quillgate/requests/test_support.h"

namespace {

using Items = std::vector<std::string>;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(OidListTest, SplitsAtBarsUpToTheFirstEmptyItem) {
  // "|1.2|" gives nothing because its first item is empty; 1023 bars fit the length bound and stop
  // at once, while 1024 exceed it.
  const struct {
    std::string list;
    std::optional<Items> items;
  } cases[] = {
      {"1.2.3|", Items{"1.2.3"}},
      {"1.2.3|4.5.6", Items{"1.2.3"}},  // no "|" after the last: not an item
      {"1.2.3", Items{}},
      {"1.2|3.4||5.6|", Items{"1.2", "3.4"}},
      {"|1.2|", Items{}},
      {std::string(31, '1') + "|", Items{std::string(31, '1')}},
      {std::string(32, '1') + "|", std::nullopt},
      {std::string(1023, '|'), Items{}},
      {std::string(1024, '|'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitOidList(c.list), c.items) << c.list;
  std::string hundred, hundredAndOne;
  // 100 items of four bytes stay within 1023 bytes, so the 101st item is refused by the count
  // limit alone.
  for (int i = 0; i < 100; ++i) hundred += "1.2|";
  hundredAndOne = hundred + "1.2|";
  EXPECT_EQ(SplitOidList(hundred)->size(), 100u);
  EXPECT_EQ(SplitOidList(hundredAndOne), std::nullopt);
}

// Encodings after X.690 section 8.19: the first two arcs in one subidentifier, the rest in
// base 128 with bit 7 on every byte but the last.
TEST(OidEncodingTest, KnownEncodings) {
  // 16384 is 2^14, three 7-bit groups 1, 0, 0, written 81 80 00; the 32-byte case is 2a, ten such
  // triples and 01.
  const struct {
    std::string oid;
    std::optional<std::string> digits;
  } cases[] = {
      {"0.6.3.1040.244", "060388108174"},
      {"0.6.3.1040.245", "060388108175"},
      {"1.2.840.113549", "2a864886f70d"},   // the RSA arc
      {"2.5.4.3", "550403"},
      {"1.2.16384", "2a818000"},            // 16384 takes three bytes
      {"1.2.127.128", "2a7f8100"},
      {"1..2.3", "2a03"},                   // empty fields are skipped
      {"1.2.x3.4y", "2a0004"},              // leading digits; none counts as 0
      {"", ""},
      {"1.2" + Repeat(".3", 30), "2a" + Repeat("03", 30)},  // 32 arcs
      {"1.2" + Repeat(".3", 31), std::nullopt},             // 33 arcs
      {"1.2" + Repeat(".16384", 10) + ".1", "2a" + Repeat("818000", 10) + "01"},  // 32 bytes
      {"1.2" + Repeat(".16384", 11), std::nullopt},                              // 34 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeOidDigits(c.oid), c.digits) << c.oid;
}

TEST(OidLookupTest, FindsTheFirstValueAfterTheKey) {
  const std::string key244 = "<ext_oid>060388108174</ext_oid>";
  // In "4A4a", 4A reads as 16*4 + 17 = 0x51 'Q' and 4a as 'J'. A closing tag first gives an empty
  // value because close < start. The too-long encoding fails before any search is made.
  const struct {
    const char* name;
    std::string oid;
    std::string xml;
    std::string value;
  } cases[] = {
      {"the sample", "0.6.3.1040.244", key244 + "<ext_value>e4b8ad</ext_value>", G("中")},
      {"another oid", "0.6.3.1040.245", key244 + "<ext_value>e4b8ad</ext_value>", kOidNotFound},
      {"value of the next extension", "0.6.3.1040.244",
       key244 + "<critical/></ext><ext><ext_oid>551d13</ext_oid><ext_value>4142</ext_value>", "AB"},
      {"upper-case hex reads otherwise", "0.6.3.1040.244", key244 + "<ext_value>4A4a</ext_value>", "QJ"},  // 4A: 16*4 + 0x41-0x30
      {"value ends at a zero byte", "0.6.3.1040.244", key244 + "<ext_value>410042</ext_value>", "A"},
      {"odd digit ignored", "0.6.3.1040.244", key244 + "<ext_value>414</ext_value>", "A"},
      {"no character in GBK", "0.6.3.1040.244", key244 + "<ext_value>f09f9880</ext_value>", "?"},
      {"no value element", "0.6.3.1040.244", key244 + "<ext_oid>55</ext_oid>", kOidNotFound},
      {"no closing value tag", "0.6.3.1040.244", key244 + "<ext_value>41", kOidNotFound},
      {"closing tag first", "0.6.3.1040.244", key244 + "</ext_value><ext_value>41", ""},
      {"value before the key is not taken", "0.6.3.1040.244", "<ext_value>41</ext_value>" + key244, kOidNotFound},
      {"encoding too long", "1.2" + Repeat(".16384", 11), "<ext_oid></ext_oid><ext_value>41</ext_value>",
       kOidNotFound},
      {"largest value", "0.6.3.1040.244", key244 + "<ext_value>" + Repeat("41", 16383) + "</ext_value>",
       std::string(16383, 'A')},
      {"value beyond the work area", "0.6.3.1040.244", key244 + "<ext_value>" + Repeat("41", 16384) + "</ext_value>",
       kOidNotFound},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that each case proves value is overwritten, even when the result is
    // empty.
    std::string value = "stale";
    EXPECT_EQ(BLicAnalysisByOID(c.oid, c.xml, value), 0);
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(OidLookupTest, TracesStartAndEndOnTheDebugChannel) {
  // Runs only with QUILLGATE_DEBUG set to 1, and expects the traces on stderr with two spaces
  // before start and before end.
  if (std::getenv("QUILLGATE_DEBUG") == nullptr || std::string(std::getenv("QUILLGATE_DEBUG")) != "1")
    GTEST_SKIP() << "the debug channel is off";
  testing::internal::CaptureStderr();
  std::string value;
  BLicAnalysisByOID("1.2", "", value);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "BLicAnalysisByOID  start\nBLicAnalysisByOID  end\n");
}

}  // namespace
