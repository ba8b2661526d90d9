// The key-install command against the scripted reader.
#include "ostrelic/access/key_installer.h"

#include <gtest/gtest.h>

#include "ostrelic/access/card_steps_test_support.h"

namespace {

using namespace ostrelic::test_support;

// A record with fixed field bytes and the values A0 to AF; only the first valueLength of them are
// sent.
KEY_INSTALL_INFO Key(uint32_t valueLength) {
  KEY_INSTALL_INFO key{0xF2, 0x0A, 0x11, 0x55, 0x0F, 0x13, valueLength, {}};
  for (uint8_t i = 0; i < 16; ++i) key.ucKeyValue[i] = static_cast<uint8_t>(0xA0 + i);
  return key;
}

class KeyInstallerTest : public ScriptedCardTest {
 protected:
  ostrelic::CKeyInstaller installer_;
};

TEST_F(KeyInstallerTest, SendsTheRecordTheValueAndTheTrailer) {
  const Bytes header = {0x80, 0xD4, 0x00, 0x00};
  const Bytes fields = {0xF2, 0x0A, 0x11, 0x55, 0x0F, 0x13};
  const uint8_t trailer[4] = {0x01, 0x02, 0x03, 0x04};
  struct Case {
    uint32_t valueLength;
    const uint8_t* trailer;
    Bytes command;
  };
  // The byte after the header is the data length: 6 field bytes plus the value, plus 4 with a
  // trailer. 16 gives 0x16, 1 gives 0x07, and 16 with a trailer gives 0x1A.
  const Case cases[] = {
      {16, nullptr, header + Bytes{0x16} + fields + Counting(16, 0xA0)},
      {1, nullptr, header + Bytes{0x07} + fields + Bytes{0xA0}},
      {16, trailer, header + Bytes{0x1A} + fields + Counting(16, 0xA0) + Bytes{0x01, 0x02, 0x03, 0x04}},
  };
  for (const Case& c : cases) {
    reader::script::Expect(c.command, {0x99}, 0x9000);  // answer data are ignored
    const KEY_INSTALL_INFO key = Key(c.valueLength);
    EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, &key, c.trailer), 0u) << c.valueLength;
  }
}

// A null record gives 0x10000001, and lengths 0 and 17 give 0x10006700, all with no reader call. A
// card refusal 0x6982 then comes back as 0x10006982, and a reader failure as 0x10000006.
TEST_F(KeyInstallerTest, RefusalsAndFailures) {
  KEY_INSTALL_INFO key = Key(0);
  EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, &key), 0x10006700u);
  key.ulValueLen = 17;
  EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, &key), 0x10006700u);
  EXPECT_EQ(QXScriptCalls(), 0u);

  key.ulValueLen = 16;
  QXScriptExpect(nullptr, 0, nullptr, 0, 0x6982);  // any command
  EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, &key), 0x10006982u);
  QXScriptExpectFailure(nullptr, 0, kReaderFailure);
  EXPECT_EQ(installer_.InstallorUpdateKey(kDevice, &key), 0x10000006u);
}

}  // namespace
