// The file entries of libostrelIC.so against the scripted reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/testing/loaded_driver.h"

namespace {

using namespace ostrelic::test_support;

// Type and every other field stay zero, so the record names a data file.
FILE_INFO DataFile(uint32_t id, uint32_t offset = 0) {
  FILE_INFO info{};
  info.ulFileID = id;
  info.ulOffset = offset;
  return info;
}

// True when every byte from `from` onward still holds the fill value, showing nothing was written
// past the expected length.
bool AllUnwritten(const std::vector<uint8_t>& buffer, std::size_t from) {
  return std::all_of(buffer.begin() + static_cast<long>(from), buffer.end(), [](uint8_t b) { return b == kUnwritten; });
}

class FileEntries : public ScriptedCardTest {
 protected:
  const FUNCTION_SET& f = Driver().functions;
};

TEST_F(FileEntries, CreateMakesADataFileAndRecordsItInTheFileHistory) {
  FILE_INFO info{};
  info.ulFileID = 1;
  info.ucFileType = 5;  // callers make data files whatever they name
  info.ucAccess1 = 0x0F;
  info.ucAccess2 = 0x0F;
  info.ulFileSize = 100;
  const FILE_INFO before = info;
  // The create command carries the card identifier 0x0091 (1 + 0x90), the access bytes 0x0F 0x0F
  // and the size 100 as 0x00 0x64, then adds 0x0091 to history 1.
  const Steps steps = Steps{{{0x80, 0xE0, 0x00, 0x00, 0x08, 0x00, 0x91, 0x00, 0x00, 0x0F, 0x0F, 0x00, 0x64}, {}}} +
                      HistoryUpdate(1, History(1, {0x00C4}), History(1, {0x00C4, 0x0091}));
  Script(steps);
  EXPECT_EQ(f.CreateCardFile(kDevice, &info), 0u);
  // The entry worked on a copy, so the caller's type 5 survives.
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);

  ExpectEachReaderFailureEndsTheRun(steps, [&] { return f.CreateCardFile(kDevice, &info); });
  // A refused history update leaves the new file in place and reports the refusal.
  Script(Steps(steps.begin(), steps.begin() + 3));
  // The fourth step is answered 6A82 instead; the result keeps that status in its low 16 bits
  // under 0x1000.
  reader::script::Expect(steps[3].command, {}, 0x6A82);
  EXPECT_EQ(f.CreateCardFile(kDevice, &info), 0x10006A82u);
}

TEST_F(FileEntries, CardIdentifiersAndFileInformation) {
  struct Case {
    uint32_t id;
    uint8_t type;
    uint16_t cardId;
  };
  // For data files the card identifier is the caller's plus 0x90, cut to 16 bits: 0xFFFF + 0x90 =
  // 0x1008F reaches the card as 0x008F, while 0xF4 and 0xF7 keep their own value.
  const Case cases[] = {
      {0x0001, 0x00, 0x0091},  // callers' data files sit 0x90 higher
      {0x00F3, 0x00, 0x0183},  {0x00F8, 0x00, 0x0188}, {0xFFFF, 0x00, 0x008F},
      {0x00F4, 0x00, 0x00F4},  // the history files at their own identifiers
      {0x00F7, 0x00, 0x00F7},
      {0x00FE, 0x09, 0x00FE},  // files of any other type too
      {0x0002, 0x0A, 0x0002},  {0x12345, 0x0B, 0x2345},  // only the low 16 bits reach the card
  };
  // The answer gives the type at byte 9 and the size high byte first at bytes 10 and 11: 0x01 0x2C
  // is 300.
  Bytes answer(40, 0x55);
  answer[9] = 0x0A;
  answer[10] = 0x01;
  answer[11] = 0x2C;
  for (const Case& c : cases) {
    reader::script::Expect(SelectFile(c.cardId), answer, 0x9000);
    FILE_INFO info = DataFile(c.id, 7);
    info.ucFileType = c.type;
    EXPECT_EQ(f.GetCardFileInfo(kDevice, &info), 0u) << std::hex << c.id;
    EXPECT_EQ(info.ucFileType, 0x0A) << std::hex << c.id;
    EXPECT_EQ(info.ulFileSize, 300u) << std::hex << c.id;
    // Only type and size come from the card; identifier and offset stay as the caller set them.
    EXPECT_EQ(info.ulFileID, c.id);
    EXPECT_EQ(info.ulOffset, 7u);
  }
}

TEST_F(FileEntries, FileInformationFromShortAndRefusedAnswers) {
  FILE_INFO info = DataFile(1);
  info.ulFileSize = 99;
  // Eleven bytes reach only index 10, so the size's high byte 0x20 stands alone and the missing
  // low byte counts as 0, giving 0x2000; byte 9 gives type 0x20.
  reader::script::Expect(SelectFile(0x0091), Bytes(11, 0x20), 0x9000);  // the size's low byte missing
  EXPECT_EQ(f.GetCardFileInfo(kDevice, &info), 0u);
  EXPECT_EQ(info.ucFileType, 0x20);
  EXPECT_EQ(info.ulFileSize, 0x2000u);

  info.ucFileType = 0x00;
  const FILE_INFO before = info;
  // A refused select returns 0x10006A82 and leaves every field of the record as it was.
  reader::script::Expect(SelectFile(0x0091), {}, 0x6A82);
  EXPECT_EQ(f.GetCardFileInfo(kDevice, &info), 0x10006A82u);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

TEST_F(FileEntries, ReadOf480BytesSendsTwoFullBlocks) {
  reader::script::Expect(SelectFile(0x0091), {}, 0x9000);
  // Le 0xF0 asks for 240 bytes; the second block's offset 0x00F0 goes in P1 and P2.
  reader::script::Expect({0x00, 0xB0, 0x00, 0x00, 0xF0}, Counting(240, 0), 0x9000);
  reader::script::Expect({0x00, 0xB0, 0x00, 0xF0, 0xF0}, Counting(240, 240), 0x9000);
  FILE_INFO info = DataFile(1);
  std::vector<uint8_t> buffer(480);
  uint32_t length = 480;
  EXPECT_EQ(f.ReadCardFile(kDevice, &info, buffer.data(), &length), 0u);
  EXPECT_EQ(length, 480u);
  EXPECT_EQ(buffer[479], static_cast<uint8_t>(479));
}

TEST_F(FileEntries, ReadsAndWritesGoInBlocksOf240) {
  struct Case {
    uint32_t offset;
    uint32_t length;
  };
  // Lengths on both sides of the 240-byte block edge, a zero length, and offsets near the limit:
  // 0x7E20 + 480 = 0x8000 ends exactly there.
  const Case cases[] = {{0, 0}, {0, 1}, {0, 240}, {0, 241}, {0, 480}, {0x0123, 300}, {0x7E20, 480}, {0x7FFF, 1}};
  for (const Case& c : cases) {
    const Bytes content = Counting(c.length, 1);
    FILE_INFO info = DataFile(1, c.offset);
    Script(ReadSteps(0x0091, content, c.offset));
    std::vector<uint8_t> buffer(c.length + 8, kUnwritten);
    uint32_t length = c.length;
    EXPECT_EQ(f.ReadCardFile(kDevice, &info, buffer.data(), &length), 0u) << c.length;
    EXPECT_EQ(length, c.length);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin())) << c.length;
    EXPECT_TRUE(AllUnwritten(buffer, c.length)) << c.length;
    EXPECT_EQ(QXScriptPending(), 0u) << c.length;
    if (c.length == 0) continue;  // the entry refuses to write nothing

    Script(WriteSteps(0x0091, content, c.offset));
    length = c.length;
    EXPECT_EQ(f.WriteCardFile(kDevice, &info, content.data(), &length), 0u) << c.length;
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(QXScriptPending(), 0u) << c.length;
  }
}

TEST_F(FileEntries, ReadKeepsToTheLengthAskedForWhateverTheCardAnswers) {
  struct Case {
    const char* what;
    uint32_t wanted;
    Steps steps;
    uint32_t read;
  };
  // Each block asks for at most what is still wanted and copies no more than that, and a short
  // answer ends the read: 240 + 20 gives 260, and a 100-byte first answer stops at 100 without a
  // second command.
  const Case cases[] = {
      {"more than Le", 10, {{SelectFile(0x0091), {}}, {ReadBlock(0, 10), Counting(240)}}, 10},
      {"more than the buffer", 250,
       {{SelectFile(0x0091), {}}, {ReadBlock(0, 240), Counting(600)}, {ReadBlock(240, 10), Counting(600)}}, 250},
      {"short last block", 300,
       {{SelectFile(0x0091), {}}, {ReadBlock(0, 240), Counting(240)}, {ReadBlock(240, 60), Counting(20)}}, 260},
      {"short first block: the file ended", 300, {{SelectFile(0x0091), {}}, {ReadBlock(0, 240), Counting(100)}}, 100},
  };
  for (const Case& c : cases) {
    Script(c.steps);
    FILE_INFO info = DataFile(1);
    std::vector<uint8_t> buffer(c.wanted + 16, kUnwritten);
    uint32_t length = c.wanted;
    EXPECT_EQ(f.ReadCardFile(kDevice, &info, buffer.data(), &length), 0u) << c.what;
    EXPECT_EQ(length, c.read) << c.what;
    // Nothing lands past the reported length, even when the card sent more than was asked.
    EXPECT_TRUE(AllUnwritten(buffer, c.read)) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
  }
}

TEST_F(FileEntries, RefusedBeforeAnyCommand) {
  uint8_t buffer[600] = {};
  FILE_INFO info = DataFile(1);
  FILE_INFO at8000 = DataFile(1, 0x8000);
  FILE_INFO atTop = DataFile(1, 0xFFFFFFFF);
  FILE_INFO at7F10 = DataFile(1, 0x7F10);  // a second block would start at 0x8000
  uint32_t zero = 0;
  uint32_t one = 1;
  uint32_t l241 = 241;
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  // Every call runs while the array is built, before the loop checks any result; none of them
  // reaches the reader.
  const Case cases[] = {
      {"create, no record", f.CreateCardFile(kDevice, nullptr), 0x10000001},
      {"write, no record", f.WriteCardFile(kDevice, nullptr, buffer, &one), 0x10000001},
      {"write, no bytes", f.WriteCardFile(kDevice, &info, nullptr, &one), 0x10000001},
      {"write, no length", f.WriteCardFile(kDevice, &info, buffer, nullptr), 0x10000001},
      {"write of nothing", f.WriteCardFile(kDevice, &info, buffer, &zero), 0x10006700},
      {"read, no record", f.ReadCardFile(kDevice, nullptr, buffer, &one), 0x10000001},
      {"read, no buffer", f.ReadCardFile(kDevice, &info, nullptr, &one), 0x10000001},
      {"read, no length", f.ReadCardFile(kDevice, &info, buffer, nullptr), 0x10000001},
      {"information, no record", f.GetCardFileInfo(kDevice, nullptr), 0x10000001},
      {"delete, no record", f.DeleteCardFile(kDevice, nullptr), 0x10000001},
      {"read at 0x8000", f.ReadCardFile(kDevice, &at8000, buffer, &one), 0x10006B00},
      {"read of nothing at 0x8000", f.ReadCardFile(kDevice, &at8000, buffer, &zero), 0x10006B00},
      {"read at the top offset", f.ReadCardFile(kDevice, &atTop, buffer, &one), 0x10006B00},
      {"read into 0x8000", f.ReadCardFile(kDevice, &at7F10, buffer, &l241), 0x10006B00},
      {"write at 0x8000", f.WriteCardFile(kDevice, &at8000, buffer, &one), 0x10006B00},
      {"write into 0x8000", f.WriteCardFile(kDevice, &at7F10, buffer, &l241), 0x10006B00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // Refused calls leave the caller's lengths unchanged.
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(l241, 241u);
  // Offset refusals, like the null checks, come before any reader call.
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST_F(FileEntries, DeleteSelectsDataFilesButNotApplications) {
  FILE_INFO data = DataFile(1);
  // A data file is selected before deletion, and only the first 0x0091 in the history becomes
  // 0x0000 while the later duplicate stays.
  Script(Steps{{SelectFile(0x0091), {}}, {DeleteFile(0x0091), {}}} +
         HistoryUpdate(1, History(1, {0x00C4, 0x0091, 0x0091}), History(1, {0x00C4, 0x0000, 0x0091})));
  EXPECT_EQ(f.DeleteCardFile(kDevice, &data), 0u);
  EXPECT_EQ(QXScriptPending(), 0u);

  FILE_INFO application = DataFile(0x1001);
  application.ucFileType = 0x20;
  // Type 0x20 skips the select and keeps identifier 0x1001 unshifted; the history, which lacks
  // 0x1001, stays as it was.
  Script(Steps{{DeleteFile(0x1001), {}}} + HistoryUpdate(1, History(1, {0x00C4}), History(1, {0x00C4})));
  EXPECT_EQ(f.DeleteCardFile(kDevice, &application), 0u);
}

TEST_F(FileEntries, AFailingCommandEndsTheOperation) {
  const Bytes content = Counting(480);
  FILE_INFO info = DataFile(1);
  ExpectEachReaderFailureEndsTheRun(ReadSteps(0x0091, content), [&] {
    std::vector<uint8_t> buffer(480);
    uint32_t length = 480;
    const uint32_t result = f.ReadCardFile(kDevice, &info, buffer.data(), &length);
    EXPECT_EQ(length, 480u);  // unchanged on failure
    return result;
  });
  ExpectEachReaderFailureEndsTheRun(WriteSteps(0x0091, content), [&] {
    uint32_t length = 480;
    return f.WriteCardFile(kDevice, &info, content.data(), &length);
  });
  ExpectEachReaderFailureEndsTheRun(Steps{{SelectFile(0x0091), {}}, {DeleteFile(0x0091), {}}} +
                                        HistoryUpdate(1, History(1, {0x0091}), History(1)),
                                    [&] { return f.DeleteCardFile(kDevice, &info); });

  // A card refusal in the middle passes through the status table.
  Script(Steps{{SelectFile(0x0091), {}}, {ReadBlock(0, 240), Counting(240)}});
  // The first block arrived, yet the second block's refusal makes the whole read fail with
  // 0x10006B00 and the caller's length stays 480.
  reader::script::Expect(ReadBlock(240, 240), {}, 0x6B00);
  std::vector<uint8_t> buffer(480);
  uint32_t length = 480;
  EXPECT_EQ(f.ReadCardFile(kDevice, &info, buffer.data(), &length), 0x10006B00u);
  EXPECT_EQ(length, 480u);
  Script(Steps{{SelectFile(0x0091), {}}});
  // The write stops at its first block when the card answers 6581, and the status comes back under
  // 0x1000.
  reader::script::Expect(WriteBlock(0, Bytes(content.begin(), content.begin() + 240)), {}, 0x6581);
  EXPECT_EQ(f.WriteCardFile(kDevice, &info, content.data(), &length), 0x10006581u);
}

}  // namespace
