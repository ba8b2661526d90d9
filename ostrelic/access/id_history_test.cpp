// The identifier history against the scripted reader: how each kind's list changes, and the
// questions the container and key-pair code asks of it.
#include "ostrelic/access/id_history.h"

#include <gtest/gtest.h>

#include "ostrelic/access/card_steps_test_support.h"

namespace {

using namespace ostrelic::test_support;
using ostrelic::CIdHistory;
using ostrelic::HistoryChange;

// A scripted-reader fixture with one CIdHistory. The class keeps no state, so reusing it across
// cases carries nothing over.
class IdHistoryTest : public ScriptedCardTest {
 protected:
  CIdHistory idHis_;
};

// Each case scripts the read of the whole `before` image and the write of the whole `after` image.
// A case passes only when Set changes exactly the expected entries and still writes back when
// nothing changes, as when the list is full, the file is not listed, or container 9 is set.
TEST_F(IdHistoryTest, SetChangesTheFirstQualifyingEntryAndWritesTheWholeFileBack) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t id;
    HistoryChange change;
    Bytes before;
    Bytes after;
  };
  const HistoryChange kSet = HistoryChange::kSet;
  const HistoryChange kClear = HistoryChange::kClear;
  // 240 entries of 01 01 leave no free entry, so the unchanged image is written back.
  Bytes fullFiles(480, 0x01);
  // Key pair 2 overwrites the 07 07 in its entry, while container 2 keeps a used entry. A clear
  // removes only the first of two equal entries.
  const Case cases[] = {
      {"file into the first free entry", 1, 0x0091, kSet, History(1, {0x00C4, 0, 0x0092}),
       History(1, {0x00C4, 0x0091, 0x0092})},
      {"file list full", 1, 0x0091, kSet, fullFiles, fullFiles},
      {"file cleared once", 1, 0x0091, kClear, History(1, {0x0091, 0x0091}), History(1, {0, 0x0091})},
      {"file not listed", 1, 0x0091, kClear, History(1, {0x0092}), History(1, {0x0092})},
      {"application", 4, 0x1001, kSet, History(4, {0x1002}), History(4, {0x1002, 0x1001})},
      {"application cleared", 4, 0x1001, kClear, History(4, {0x1002, 0x1001}), History(4, {0x1002, 0})},
      {"key pair 5 at entry 4", 2, 5, kSet, History(2), History(2, {0, 0, 0, 0, 0x0505})},
      {"key pair 16, last entry", 2, 16, kSet, History(2),
       History(2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1010})},
      {"key pair entry taken over", 2, 2, kSet, History(2, {0, 0x0707}), History(2, {0, 0x0202})},
      {"key pair cleared", 2, 5, kClear, History(2, {0x0505, 0, 0, 0, 0x0505}), History(2, {0, 0, 0, 0, 0x0505})},
      {"container 2", 3, 2, kSet, History(3, {0x0101}), History(3, {0x0101, 0x0202})},
      {"container entry kept when used", 3, 2, kSet, History(3, {0, 0x0707}), History(3, {0, 0x0707})},
      {"container 9 has no entry", 3, 9, kSet, History(3, {0x0101}), History(3, {0x0101})},
      {"container cleared", 3, 1, kClear, History(3, {0x0101, 0x0202}), History(3, {0, 0x0202})},
  };
  for (const Case& c : cases) {
    Script(HistoryUpdate(c.kind, c.before, c.after));
    EXPECT_EQ(idHis_.Set(kDevice, c.kind, c.id, c.change), 0u) << c.what;
    // No step may be left over, and every command sent must match its step.
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
    EXPECT_EQ(QXScriptMismatches(), 0u) << c.what;
  }
}

// Cases the guards settle: numbered kinds refuse 0 and 17 with 0x10000009, while history-file and
// key-file identifiers and the unknown kinds 0 and 5 return 0.
TEST_F(IdHistoryTest, SetAnswersSomeIdentifiersWithoutCardTraffic) {
  struct Case {
    uint32_t kind;
    uint32_t id;
    uint32_t result;
  };
  // {2, 0xFE} gives 0 rather than 0x10000009, because the never-recorded check runs before the
  // range check.
  const Case cases[] = {
      {2, 17, 0x10000009}, {2, 0, 0x10000009}, {3, 0, 0x10000009}, {3, 17, 0x10000009},
      {1, 0xFE, 0},        {2, 0xFE, 0},       {3, 0xF4, 0},       {4, 0xF7, 0},
      {1, 0xF5, 0},        {0, 1, 0},          {5, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idHis_.Set(kDevice, c.kind, c.id, HistoryChange::kSet), c.result) << c.kind << " " << c.id;
  }
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST_F(IdHistoryTest, ContainerQuestions) {
  // Containers 1 and 3 in use; an entry with one zero byte counts as neither used nor free.
  const Bytes image = History(3, {0x0101, 0, 0x0303, 0x0400});
  // One read of container file 0x00F6 for each of the three questions below.
  Script(ReadSteps(0x00F6, image) + ReadSteps(0x00F6, image) + ReadSteps(0x00F6, image));
  std::array<uint8_t, 8> list{};
  uint32_t count = 0;
  // Only entries 0 and 2 are used, so the list holds 1 and 3; entry 3, 04 00, is skipped.
  EXPECT_EQ(idHis_.GetIdList(kDevice, list, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  uint32_t id = 0;
  // Entry 1, 00 00, is the first free entry, so the free number is 2.
  EXPECT_EQ(idHis_.GetFreeId(kDevice, 3, &id), 0u);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(idHis_.GetCount(kDevice, 3, &count), 0u);
  EXPECT_EQ(count, 2u);

  // All in use: no free number.
  Script(ReadSteps(0x00F5, Bytes(32, 0x09)) + ReadSteps(0x00F6, Bytes(16, 0x09)));
  id = 99;
  // Every key-pair entry is 09 09, so the id becomes 0 while the call still returns 0.
  EXPECT_EQ(idHis_.GetFreeId(kDevice, 2, &id), 0u);
  EXPECT_EQ(id, 0u);
  id = 99;
  EXPECT_EQ(idHis_.GetFreeId(kDevice, 3, &id), 0u);
  EXPECT_EQ(id, 0u);
}

// A refused select comes back as 0x10000000 plus the card's status word, and a reader failure as
// 0x10000006. In every case the output is zeroed first.
TEST_F(IdHistoryTest, FailedReadsGiveTheirCodeAndZeroes) {
  reader::script::Expect(SelectFile(0x00F6), {}, 0x6A82);
  uint32_t count = 99;
  EXPECT_EQ(idHis_.GetCount(kDevice, 3, &count), 0x10006A82u);
  EXPECT_EQ(count, 0u);
  reader::script::Expect(SelectFile(0x00F5), {}, 0x6A82);
  uint32_t id = 99;
  EXPECT_EQ(idHis_.GetFreeId(kDevice, 2, &id), 0x10006A82u);
  EXPECT_EQ(id, 0u);
  reader::script::ExpectFailure(SelectFile(0x00F6), kReaderFailure);
  std::array<uint8_t, 8> list{};
  count = 99;
  EXPECT_EQ(idHis_.GetIdList(kDevice, list, &count), 0x10000006u);
  EXPECT_EQ(count, 0u);
}

TEST_F(IdHistoryTest, AShortAnswerIsNeverWrittenBack) {
  // Writing a short image back would free every entry past the answer.
  Script(Steps{{SelectFile(0x00F4), {}}, {ReadBlock(0, 240), Bytes(100, 0x01)}});
  EXPECT_EQ(idHis_.Set(kDevice, 1, 0x0091, HistoryChange::kSet), 0x10001111u);
}

// Each kind is created at its size and then filled with that many zeros; kind 5 is refused with
// 0x10000009.
TEST_F(IdHistoryTest, HistoryFilesAreCreatedZeroFilled) {
  for (uint32_t kind = 1; kind <= 4; ++kind) {
    const auto size = static_cast<uint16_t>(HistorySize(kind));
    Script(Steps{{CreateFile(HistoryFile(kind), 0x00, 0x0F, 0x0F, size), {}}} +
           WriteSteps(HistoryFile(kind), Bytes(size, 0x00)));
    EXPECT_EQ(idHis_.CreateHistoryFile(kDevice, kind), 0u) << kind;
    EXPECT_EQ(QXScriptPending(), 0u) << kind;
  }
  EXPECT_EQ(idHis_.CreateHistoryFile(kDevice, 5), 0x10000009u);
}

TEST_F(IdHistoryTest, AFailingCommandEndsTheUpdate) {
  // Setting container 1 in an empty list is a read followed by a write; CreateHistoryFile is a
  // create followed by a zero-filled write. Each sequence is handed to the helper.
  ExpectEachReaderFailureEndsTheRun(HistoryUpdate(3, History(3), History(3, {0x0101})),
                                    [&] { return idHis_.Set(kDevice, 3, 1, HistoryChange::kSet); });
  // 0x00F4 and 480 bytes belong to kind 1: the base 0xF3 plus 1, and the first size.
  const Steps create = Steps{{CreateFile(0x00F4, 0x00, 0x0F, 0x0F, 480), {}}} + WriteSteps(0x00F4, Bytes(480));
  ExpectEachReaderFailureEndsTheRun(create, [&] { return idHis_.CreateHistoryFile(kDevice, 1); });
}

}  // namespace
