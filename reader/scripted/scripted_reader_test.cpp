/*
 * Tests the scripted reader through its C interface: a replay file answers the ATR request and
 * then each command in turn until the queue is empty. A scripted queue accepts a matching command,
 * reports its answer length even past the buffer, and counts a mismatch while still consuming the
 * expected entry.
 */
#include "reader/scripted/scripted_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "reader/scripted/script.h"

namespace {

using reader::script::Bytes;

struct Answer {
  uint32_t result;
  Bytes data;
  uint32_t status;
};

// The response is trimmed to the smaller of the reported length and the capacity, because the
// scripted reader may report more than it wrote; on failure the data is left empty.
Answer Transmit(const Bytes& command, uint32_t capacity = 500) {
  Answer answer{0, Bytes(capacity), 0};
  uint32_t length = capacity;
  answer.result = QXTransmit(1, command.data(), reader::script::Size(command), answer.data.data(),
                             &length, &answer.status);
  answer.data.resize(answer.result == 0 ? std::min(length, capacity) : 0);
  return answer;
}

TEST(ScriptedReader, ReplayGivesTheAtrThenEachAnswerInTurn) {
  // Four whole records, so three answers after the ATR. The length 9 of the last record is more
  // than the single byte left, so it is dropped.
  const Bytes file = {0x00, 0x04, 0x3B, 0x02, 0x14, 0x50,  // ATR
                      0x00, 0x04, 0x01, 0x02, 0x90, 0x00,  // data and 90 00
                      0x00, 0x02, 0x6A, 0x82,              // status only
                      0x00, 0x01, 0x00,                    // too short: a failed exchange
                      0x00, 0x09, 0x01};                   // truncated: ignored
  // The file goes in the working directory with the process id in its name, and is removed right
  // after loading because the records are already held in memory.
  const std::string path = "replay-" + std::to_string(getpid()) + ".bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  EXPECT_EQ(QXScriptLoadReplayFile(path.c_str()), 3u);
  std::remove(path.c_str());

  uint32_t state = 0;
  // The replay sets up its one reader with a card present; the handle passed to the calls below is
  // never checked.
  EXPECT_EQ(QXGetDevState("Replay Reader", &state), 0u);
  EXPECT_EQ(state, QX_STATE_PRESENT);
  uint8_t atr[32];
  uint32_t atrLength = sizeof atr;
  EXPECT_EQ(QXGetATR(1, atr, &atrLength), 0u);
  EXPECT_EQ(Bytes(atr, atr + atrLength), (Bytes{0x3B, 0x02, 0x14, 0x50}));

  // Replay answers match any command, so the bytes sent here are arbitrary.
  const Answer first = Transmit({0x80, 0xCA, 0x00, 0x02, 0x02});
  EXPECT_EQ(first.result, 0u);
  EXPECT_EQ(first.data, (Bytes{0x01, 0x02}));
  EXPECT_EQ(first.status, 0x9000u);
  const Answer second = Transmit({0x00, 0xA4});
  EXPECT_EQ(second.result, 0u);
  EXPECT_TRUE(second.data.empty());
  EXPECT_EQ(second.status, 0x6A82u);
  // The one-byte record becomes a failed exchange.
  EXPECT_EQ(Transmit({0x00}).result, QXSCRIPT_REPLAYED_FAILURE);
  // The queue is now empty, so any further command is exhausted.
  EXPECT_EQ(Transmit({0x00}).result, QXSCRIPT_EXHAUSTED);
}

TEST(ScriptedReader, ScriptedCommandsAreCheckedAndAnswersNeverExceedTheBuffer) {
  QXScriptReset();
  reader::script::Expect({0x00, 0x84, 0x00, 0x00, 0x08}, Bytes(40, 0xAB), 0x9000);
  reader::script::Expect({0x00, 0xEA, 0x00, 0x00, 0x00}, {}, 0x9000);

  uint8_t buffer[20];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  // The 20-byte buffer is filled with 0xEE but only 16 is offered, so any write past index 15
  // would show up.
  uint32_t length = 16;
  uint32_t status = 0;
  const Bytes random = {0x00, 0x84, 0x00, 0x00, 0x08};
  EXPECT_EQ(QXTransmit(1, random.data(), 5, buffer, &length, &status), 0u);
  EXPECT_EQ(length, 40u);  // the scripted length, as a faulty reader would report it
  EXPECT_EQ(buffer[15], 0xAB);
  EXPECT_EQ(buffer[16], 0xEE);

  // The second expected command differs in its last byte; it is consumed anyway, which leaves
  // nothing pending.
  EXPECT_EQ(Transmit({0x00, 0xEA, 0x00, 0x00, 0x01}).result, QXSCRIPT_MISMATCH);
  EXPECT_EQ(QXScriptMismatches(), 1u);
  EXPECT_EQ(QXScriptPending(), 0u);
  EXPECT_EQ(reader::script::Sent().back(), (Bytes{0x00, 0xEA, 0x00, 0x00, 0x01}));
  // Two QXTransmit calls since the reset; the control calls are not counted.
  EXPECT_EQ(QXScriptCalls(), 2u);
}

}  // namespace
