// GenerateRandom of libostrelIC.so against the scripted reader.
#include <gtest/gtest.h>

#include <vector>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/testing/loaded_driver.h"

namespace {

using namespace ostrelic::test_support;

// GET CHALLENGE asking for eight bytes; every random command must match it exactly.
const Bytes kChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};

class RandomEntry : public ScriptedCardTest {
 protected:
  const FUNCTION_SET& f = Driver().functions;
};

TEST_F(RandomEntry, CollectsEightBytesPerCommand) {
  struct Case {
    uint32_t length;
    uint32_t commands;
  };
  // Each case pairs a length with the commands it needs, one per started block of eight. For
  // example, 20 bytes take 3 commands, using 8, 8 and 4 bytes.
  for (const Case c : {Case{0, 0}, Case{8, 1}, Case{9, 2}, Case{20, 3}}) {
    QXScriptReset();
    for (uint32_t i = 0; i < c.commands; ++i) {
      // Answer i counts up from 0x10 * (i + 1), so every byte shows which answer and offset it
      // came from.
      reader::script::Expect(kChallenge, Counting(8, static_cast<uint8_t>(0x10 * (i + 1))), 0x9000);
    }
    // Eight spare bytes preset to kUnwritten show any write past the requested length.
    std::vector<uint8_t> random(c.length + 8, kUnwritten);
    EXPECT_EQ(f.GenerateRandom(kDevice, random.data(), c.length), 0u) << c.length;
    EXPECT_EQ(QXScriptSentCount(), c.commands) << c.length;
    for (uint32_t i = 0; i < c.length; ++i) {
      // For example, byte 9 is offset 1 of the second answer: 0x20 + 1 = 0x21.
      EXPECT_EQ(random[i], static_cast<uint8_t>(0x10 * (i / 8 + 1) + i % 8)) << c.length << " byte " << i;
    }
    for (std::size_t i = c.length; i < random.size(); ++i) EXPECT_EQ(random[i], kUnwritten) << c.length;
  }
}

TEST_F(RandomEntry, AnyRefusalHasOneCode) {
  uint8_t random[20];
  // Listed and unlisted statuses alike, arriving after one accepted command, give the single
  // random-refused code.
  for (const uint32_t status : {0x6D00u, 0x6A82u, 0x6101u, 0x6FFFu}) {
    reader::script::Expect(kChallenge, Counting(8), 0x9000);
    reader::script::Expect(kChallenge, Counting(8), status);
    EXPECT_EQ(f.GenerateRandom(kDevice, random, 20), 0x10006984u) << std::hex << status;
    EXPECT_EQ(QXScriptPending(), 0u);
  }
  reader::script::ExpectFailure(kChallenge, kReaderFailure);
  // A reader failure gives the transmit code, and a null buffer is refused before any command.
  EXPECT_EQ(f.GenerateRandom(kDevice, random, 20), 0x10000006u);
  EXPECT_EQ(f.GenerateRandom(kDevice, nullptr, 20), 0x10000001u);
}

TEST_F(RandomEntry, AShortAnswerIsNotPassedOffAsRandom) {
  std::vector<uint8_t> random(12, kUnwritten);
  reader::script::Expect(kChallenge, Counting(8), 0x9000);
  // The second command needs four bytes but gets three, so the call is refused although the status
  // is 9000.
  reader::script::Expect(kChallenge, Counting(3), 0x9000);
  EXPECT_EQ(f.GenerateRandom(kDevice, random.data(), 12), 0x10006984u);
  reader::script::Expect(kChallenge, Counting(16), 0x9000);  // more than Le: eight are used
  // Only two bytes are wanted, so only bytes 0 and 1 are rewritten.
  EXPECT_EQ(f.GenerateRandom(kDevice, random.data(), 2), 0u);
  EXPECT_EQ(random[2], 0x02);  // from the first call's full answer
}

}  // namespace
