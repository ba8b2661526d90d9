/*
 * Tests CardCommand against the scripted reader: how the command bytes are built, how commands
 * that don't fit are refused before sending, how the result of an exchange is chosen, and how
 * answers are clamped. Each test queues the exchanges it expects, and the fixture checks
 * afterwards that the reader saw exactly those.
 */
#include "ostrelic/access/card_command.h"

#include <gtest/gtest.h>

#include "ostrelic/access/result_codes.h"
#include "reader/scripted/script.h"

namespace {

using ostrelic::CardCommand;
using ostrelic::RefusedWith;
using reader::script::Bytes;

constexpr DEVHANDLE kDevice = 0x00C0FFEE;

// The bytes built so far, Length() of them from Bytes(), read without any exchange.
Bytes Sent(const CardCommand& command) { return Bytes(command.Bytes(), command.Bytes() + command.Length()); }

class CardCommandTest : public ::testing::Test {
 protected:
  // Each test starts with an empty script. TearDown fails the test when a sent command was not
  // scripted, or when a scripted command was never sent.
  void SetUp() override { QXScriptReset(); }
  void TearDown() override {
    EXPECT_EQ(QXScriptMismatches(), 0u);
    EXPECT_EQ(QXScriptPending(), 0u);
  }
};

// Three shapes are checked. Without data, the fifth byte is Lc 00. With ExpectLength, it is Le,
// here 0x28. With data, it is Lc counting every appended byte: 2 from AppendBe16, 1 from
// Append(0x38) and 3 from the digest, so 0x06.
TEST_F(CardCommandTest, BuildsTheThreeShortCommandShapes) {
  CardCommand noData("Clear Status", 0x00, 0xEA, 0x00, 0x00);
  EXPECT_EQ(Sent(noData), (Bytes{0x00, 0xEA, 0x00, 0x00, 0x00}));

  CardCommand withLe("Get COS Version", 0x80, 0xCA, 0x00, 0x0C);
  withLe.ExpectLength(0x28);
  EXPECT_EQ(Sent(withLe), (Bytes{0x80, 0xCA, 0x00, 0x0C, 0x28}));

  CardCommand withData("Select File", 0x00, 0xA4, 0x00, 0x00);
  const uint8_t digest[3] = {0xAA, 0xBB, 0xCC};
  withData.AppendBe16(0x3F00).Append(0x38).Append(digest, sizeof digest);
  EXPECT_EQ(Sent(withData), (Bytes{0x00, 0xA4, 0x00, 0x00, 0x06, 0x3F, 0x00, 0x38, 0xAA, 0xBB, 0xCC}));
}

// The 248 data bytes fill the 253-byte buffer exactly, with Lc 248. One byte more makes 249, above
// kMaxDataLength. Data followed by Le is also refused. QXScriptCalls at 0 shows that neither
// refused command reached the reader.
TEST_F(CardCommandTest, CommandsThatDoNotFitAreRefusedUnsent) {
  const Bytes data(CardCommand::kMaxDataLength, 0x5A);
  CardCommand full("full", 0x90, 0xFC, 0x0C, 0x00);
  full.Append(data.data(), data.size());
  EXPECT_EQ(full.Length(), 253u);
  EXPECT_EQ(full.Bytes()[4], 248);

  CardCommand tooLong("too long", 0x90, 0xFC, 0x0C, 0x00);
  tooLong.Append(data.data(), data.size()).Append(0x01);
  EXPECT_EQ(tooLong.Exchange(kDevice), ostrelic::kResultWrongLength);

  CardCommand dataAndLe("both", 0x00, 0xB0, 0x00, 0x00);
  dataAndLe.Append(0x01).ExpectLength(2);
  EXPECT_EQ(dataAndLe.Exchange(kDevice), ostrelic::kResultWrongLength);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

// Each case checks one way an exchange can end. Success gives 0. 6A82 through StatusToResult gives
// a code carrying the status word in its low half. RefusedWith gives its own code. A reader
// failure gives 0x10000006 while ReaderResult keeps the reader's 0x1234; for card answers
// ReaderResult stays 0.
TEST_F(CardCommandTest, OutcomesOfAnExchange) {
  const Bytes command = {0x80, 0xCA, 0x00, 0x02, 0x02};
  struct Case {
    const char* what;
    uint32_t readerResult;  // 0: the card answers `status`
    uint32_t status;
    ostrelic::StatusMap map;
    uint32_t result;
  };
  const Case cases[] = {
      {"success", 0, 0x9000, ostrelic::StatusToResult, 0},
      {"status table", 0, 0x6A82, ostrelic::StatusToResult, 0x10006A82},
      {"own refusal code", 0, 0x6A86, RefusedWith<0x10000007>, 0x10000007},
      {"reader failure", 0x1234, 0, ostrelic::StatusToResult, 0x10000006},
  };
  for (const Case& c : cases) {
    if (c.readerResult != 0) {
      reader::script::ExpectFailure(command, c.readerResult);
    } else {
      reader::script::Expect(command, {0x01, 0x00}, c.status);
    }
    CardCommand step(c.what, 0x80, 0xCA, 0x00, 0x02);
    step.ExpectLength(2);
    EXPECT_EQ(step.Exchange(kDevice, c.map), c.result) << c.what;
    EXPECT_EQ(step.ReaderResult(), c.readerResult) << c.what;
  }
}

// The card answers 240 bytes to an Le of 16, and Size() is clamped to 16. CopyTo with a capacity
// of 8 copies 8 bytes and leaves out[8] at 0xEE. Be16(15) joins byte 15 (0x0F) with byte 16, which
// lies past the answer and reads 0, giving 0x0F00.
TEST_F(CardCommandTest, AnswersAreClampedToLeAndToTheResponseBuffer) {
  Bytes long240(240);
  for (std::size_t i = 0; i < long240.size(); ++i) long240[i] = static_cast<uint8_t>(i);
  reader::script::Expect({0x00, 0xB0, 0x00, 0x00, 0x10}, long240, 0x9000);
  CardCommand read("Read last block", 0x00, 0xB0, 0x00, 0x00);
  read.ExpectLength(16);
  ASSERT_EQ(read.Exchange(kDevice), 0u);
  EXPECT_EQ(read.Response().Size(), 16u);
  uint8_t out[20];
  std::fill(std::begin(out), std::end(out), 0xEE);
  EXPECT_EQ(read.Response().CopyTo(out, 8), 8u);
  EXPECT_EQ(out[7], 7);
  EXPECT_EQ(out[8], 0xEE);
  EXPECT_EQ(read.Response().Byte(15), 15);
  EXPECT_EQ(read.Response().Byte(16), 0);  // past the answer reads as the zero-filled buffer
  EXPECT_EQ(read.Response().Be16(15), 0x0F00);

  // A reader reporting 600 bytes wrote at most the 500 the buffer holds.
  reader::script::Expect({0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, Bytes(600, 0x77), 0x9000);
  // There is no ExpectLength here, so only the 500-byte buffer limits the 600 bytes reported.
  CardCommand select("Select File", 0x00, 0xA4, 0x00, 0x00);
  select.AppendBe16(0x3F00);
  ASSERT_EQ(select.Exchange(kDevice), 0u);
  EXPECT_EQ(select.Response().Size(), CardCommand::kResponseBufferSize);
}

}  // namespace
