#pragma once
// For tests over the scripted reader: the bytes of the card's file commands, runs of expected
// commands with the card's answers, history file images, and a walk that makes each command of
// a run fail in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ostrelic/include/ostrelIC.h"
#include "reader/scripted/script.h"

namespace ostrelic::test_support {

using reader::script::Bytes;

constexpr DEVHANDLE kDevice = 0x00C0FFEE;
constexpr uint8_t kUnwritten = 0xEE;
constexpr uint32_t kReaderFailure = 0x77;

// One command the driver should send and the card's answer to it.
struct Step {
  Bytes command;
  Bytes answer;
  uint32_t status = 0x9000;
};
using Steps = std::vector<Step>;

inline Steps operator+(Steps first, const Steps& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline void Script(const Steps& steps) {
  for (const Step& step : steps) reader::script::Expect(step.command, step.answer, step.status);
}

inline Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Bytes from hexadecimal text; spaces are skipped.
inline Bytes Hex(const char* text) {
  Bytes bytes;
  int high = -1;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ' ') continue;
    const int nibble = *c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  return bytes;
}

inline uint8_t Hi(uint32_t value) { return static_cast<uint8_t>(value >> 8); }
inline uint8_t Lo(uint32_t value) { return static_cast<uint8_t>(value); }

// Bytes 0, 1, 2, ... of the given length: content whose every position is recognisable.
inline Bytes Counting(std::size_t length, uint8_t from = 0) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

inline Bytes SelectFile(uint16_t cardId) { return {0x00, 0xA4, 0x00, 0x00, 0x02, Hi(cardId), Lo(cardId)}; }
inline Bytes CreateFile(uint16_t cardId, uint8_t type, uint8_t access1, uint8_t access2, uint16_t size) {
  return {0x80, 0xE0, 0x00, 0x00, 0x08, Hi(cardId), Lo(cardId), type, 0x00, access1, access2, Hi(size), Lo(size)};
}
inline Bytes DeleteFile(uint16_t cardId) { return {0x00, 0xE4, 0x00, 0x00, 0x02, Hi(cardId), Lo(cardId)}; }
inline Bytes ReadBlock(uint32_t offset, uint8_t le) { return {0x00, 0xB0, Hi(offset), Lo(offset), le}; }
inline Bytes WriteBlock(uint32_t offset, const Bytes& data) {
  const auto p1 = static_cast<uint8_t>(Hi(offset) & 0x7F);
  return Bytes{0x00, 0xD6, p1, Lo(offset), static_cast<uint8_t>(data.size())} + data;
}

// The select and the 240-byte blocks that read or write `content` at `offset`.
inline Steps ReadSteps(uint16_t cardId, const Bytes& content, uint32_t offset = 0) {
  Steps steps = {{SelectFile(cardId), {}}};
  for (std::size_t at = 0; at < content.size(); at += 240) {
    const std::size_t length = std::min<std::size_t>(240, content.size() - at);
    steps.push_back({ReadBlock(static_cast<uint32_t>(offset + at), static_cast<uint8_t>(length)),
                     Bytes(content.begin() + static_cast<long>(at), content.begin() + static_cast<long>(at + length))});
  }
  return steps;
}
inline Steps WriteSteps(uint16_t cardId, const Bytes& content, uint32_t offset = 0) {
  Steps steps = {{SelectFile(cardId), {}}};
  for (std::size_t at = 0; at < content.size(); at += 240) {
    const std::size_t length = std::min<std::size_t>(240, content.size() - at);
    const Bytes block(content.begin() + static_cast<long>(at), content.begin() + static_cast<long>(at + length));
    steps.push_back({WriteBlock(static_cast<uint32_t>(offset + at), block), {}});
  }
  return steps;
}

// History kinds 1 to 4 live in files 0x00F4 to 0x00F7 of 480, 32, 16 and 16 bytes.
inline uint16_t HistoryFile(uint32_t kind) { return static_cast<uint16_t>(0xF3 + kind); }
inline std::size_t HistorySize(uint32_t kind) { return kind == 1 ? 480 : kind == 2 ? 32 : 16; }
// A history image whose first entries hold these two-byte values (high byte first), the rest free.
inline Bytes History(uint32_t kind, std::initializer_list<uint16_t> entries = {}) {
  Bytes image(HistorySize(kind));
  std::size_t at = 0;
  for (const uint16_t entry : entries) {
    image[at++] = Hi(entry);
    image[at++] = Lo(entry);
  }
  return image;
}
// The whole history file read, then written back as `after`.
inline Steps HistoryUpdate(uint32_t kind, const Bytes& before, const Bytes& after) {
  return ReadSteps(HistoryFile(kind), before) + WriteSteps(HistoryFile(kind), after);
}

// Makes each command of a successful run fail at the reader in turn: the run must return
// 0x10000006 and send no further command.
template <class Run>
void ExpectEachReaderFailureEndsTheRun(const Steps& steps, Run run) {
  for (std::size_t failing = 0; failing < steps.size(); ++failing) {
    QXScriptReset();
    Script(Steps(steps.begin(), steps.begin() + static_cast<long>(failing)));
    reader::script::ExpectFailure(steps[failing].command, kReaderFailure);
    EXPECT_EQ(run(), 0x10000006u) << "command " << failing << " failing";
    EXPECT_EQ(QXScriptSentCount(), failing + 1) << "command " << failing << " failing";
    EXPECT_EQ(QXScriptMismatches(), 0u) << "command " << failing << " failing";
  }
  QXScriptReset();
}

// Checks after every test that the reader saw exactly the commands scripted.
class ScriptedCardTest : public ::testing::Test {
 protected:
  void SetUp() override { QXScriptReset(); }
  void TearDown() override {
    EXPECT_EQ(QXScriptMismatches(), 0u);
    EXPECT_EQ(QXScriptPending(), 0u);
  }
};

}  // namespace ostrelic::test_support
