// GET RESPONSE and 6C handling against a scripted card: each case lists the commands the
// library must send and the card's answers.
#include "reader/library/apdu_exchange.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "cardsim/bytes.h"
#include "reader/QXCommand.h"

namespace reader {
namespace {

// Strips spaces so the table can group bytes for reading, then decodes the hex.
Bytes H(const std::string& hex) {
  std::string compact;
  for (char c : hex)
    if (c != ' ') compact.push_back(c);
  return cardsim::FromHex(compact).value();
}

struct Step {
  std::string command;
  std::string answer;  // data and status word; "" makes the exchange itself fail
};

// Plays the card: each exchange must match the next scripted command exactly and in order, and it
// receives that step's answer.
struct ScriptedCard {
  std::deque<Step> steps;
  int unexpected = 0;

  RawExchange Exchange() {
    // The function captures this, so the ScriptedCard must outlive it, as it does within each loop
    // iteration.
    return [this](const Bytes& command, Bytes* answer) -> uint32_t {
      // A command out of order, or one past the end of the script, fails the test and returns
      // QX_F_COMM_ERROR to the library.
      if (steps.empty() || H(steps.front().command) != command) {
        ++unexpected;
        ADD_FAILURE() << "unexpected command " << cardsim::ToHex(command);
        return QX_F_COMM_ERROR;
      }
      // Copied before pop_front, which destroys the front element.
      Step step = steps.front();
      steps.pop_front();
      // The failure code is QX_W_REMOVED_CARD, which the last case expects to reach the caller
      // unchanged.
      if (step.answer.empty()) return QX_W_REMOVED_CARD;
      *answer = H(step.answer);
      return 0;
    };
  }
};

struct Case {
  const char* name;
  std::string command;
  std::size_t capacity;
  std::vector<Step> steps;
  uint32_t result;
  std::string data;
  uint16_t status;
};

TEST(ApduExchange, Table) {
  // 32 hex digits are 16 bytes, matching 61 10; 20 digits are 10 bytes, matching 61 0A.
  const std::string b16(32, 'A'), b10(20, 'B');
  // In "buffer full stops the loop", capacity 20 leaves room for 4 bytes after the first 16. The
  // second GET RESPONSE therefore asks for 04, and the leftover 61 0C becomes the status.
  const Case cases[] = {
      {"plain answer", "00A4000002 3F00", 500, {{"00A4000002 3F00", "0102 9000"}}, 0, "0102", 0x9000},
      {"refusal passes through", "00A4000002 3F00", 500, {{"00A4000002 3F00", "6A82"}}, 0, "", 0x6A82},
      {"61 xx fetched", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6110"}, {"00C0000010", b16 + "9000"}}, 0, b16, 0x9000},
      {"61 xx twice", "80C4000280" + std::string(256, '1'), 500,
       {{"80C4000280" + std::string(256, '1'), "6110"}, {"00C0000010", b16 + "610A"}, {"00C000000A", b10 + "9000"}},
       0, b16 + b10, 0x9000},
      {"61 00 means 256", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6100"}, {"00C0000000", std::string(512, 'C') + "9000"}}, 0, std::string(512, 'C'),
       0x9000},
      {"buffer full stops the loop", "00A4000002 3F00", 20,
       {{"00A4000002 3F00", "6110"}, {"00C0000010", b16 + "6110"}, {"00C0000004", "CCCCCCCC 610C"}}, 0,
       b16 + "CCCCCCCC", 0x610C},
      {"6C xx resends once with that Le", "00B0000010", 500,
       {{"00B0000010", "6C04"}, {"00B0000004", "01020304 9000"}}, 0, "01020304", 0x9000},
      {"6C on a case 3 command appends Le", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6C0E"}, {"00A4000002 3F00 0E", "01 9000"}}, 0, "01", 0x9000},
      {"6C only once", "00B0000010", 500, {{"00B0000010", "6C04"}, {"00B0000004", "6C02"}}, 0, "", 0x6C02},
      {"6C during GET RESPONSE", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6110"}, {"00C0000010", "6C08"}, {"00C0000008", "0102030405060708 9000"}}, 0,
       "0102030405060708", 0x9000},
      {"answer without status word", "00A4000002 3F00", 500, {{"00A4000002 3F00", "90"}}, QX_F_COMM_ERROR, "",
       0},
      {"card sends more than asked", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6102"}, {"00C0000002", "010203 9000"}}, QX_F_COMM_ERROR, "", 0},
      {"card announces data it never gives", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6102"}, {"00C0000002", "6102"}}, QX_F_COMM_ERROR, "", 0},
      {"answer beyond the caller's buffer", "0084000008", 4, {{"0084000008", "0102030405060708 9000"}},
       QX_E_INSUFFICIENT_BUFFER, "", 0},
      {"exchange failure passes through", "00A4000002 3F00", 500,
       {{"00A4000002 3F00", "6110"}, {"00C0000010", ""}}, QX_W_REMOVED_CARD, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCard card{std::deque<Step>(c.steps.begin(), c.steps.end())};
    ExchangeResult r = ExchangeApdu(card.Exchange(), H(c.command), c.capacity);
    EXPECT_EQ(r.result, c.result);
    // Every scripted step must be used up, so a library that sends fewer commands than listed also
    // fails.
    EXPECT_TRUE(card.steps.empty());
    // Data and status are checked only on success; failures leave them unchecked.
    if (c.result == 0) {
      EXPECT_EQ(cardsim::ToHex(r.data), cardsim::ToHex(H(c.data)));
      EXPECT_EQ(r.status, c.status);
    }
  }
}

TEST(ApduExchange, WithLeForEachCase) {
  // Case 1: a bare header gets the Le appended.
  EXPECT_EQ(WithLe(H("00B00000"), 4), H("00B0000004"));
  // Case 2: the existing Le is replaced, and 256 is written as 00.
  EXPECT_EQ(WithLe(H("00B0000010"), 256), H("00B0000000"));
  // Case 3: Lc 02 and two data bytes, so the Le is appended.
  EXPECT_EQ(WithLe(H("00A4000002 3F00"), 14), H("00A4000002 3F00 0E"));
  // Case 4: the trailing Le byte is replaced.
  EXPECT_EQ(WithLe(H("00A4000002 3F00 00"), 14), H("00A4000002 3F00 0E"));
}

}  // namespace
}  // namespace reader
