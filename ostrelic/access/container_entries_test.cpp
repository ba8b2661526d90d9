// The key-container entries of libostrelIC.so against the scripted reader: container files and
// records, the container history, and what a deletion removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/testing/loaded_driver.h"

namespace {

using namespace ostrelic::test_support;

// Container n lives in card file 0x00C3 + n, the manager's base 0x33 plus 0x90: container 1 is
// 0x00C4, container 8 is 0x00CB.
uint16_t ContainerFile(uint8_t number) { return static_cast<uint16_t>(0x00C3 + number); }

// A container record: the name from offset 1, the number at 65, key slots at 76/80 and 128/132.
Bytes Record(const std::string& name, uint8_t number, uint8_t pair1 = 0, uint32_t file1 = 0, uint8_t pair2 = 0,
             uint32_t file2 = 0) {
  // Zero-filled, so a name shorter than 64 characters ends with a zero; only the low byte of each
  // key file identifier is set, enough for the small identifiers used here.
  Bytes record(168);
  std::memcpy(record.data() + 1, name.data(), name.size());
  record[65] = number;
  record[76] = pair1;
  record[80] = static_cast<uint8_t>(file1);
  record[128] = pair2;
  record[132] = static_cast<uint8_t>(file2);
  return record;
}

// Copies the first sizeof(CONTAINER_INFO) bytes, all 168 of the record, into the structure.
CONTAINER_INFO Info(const Bytes& record) {
  CONTAINER_INFO info;
  std::memcpy(&info, record.data(), sizeof info);
  return info;
}

// The structure's bytes as they lie in memory, so comparisons with Record cover every byte of it.
Bytes Of(const CONTAINER_INFO& info) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  return Bytes(bytes, bytes + sizeof info);
}

// The count and then the list of numbers, both from the container history.
Steps CountAndList(const Bytes& containers) {
  // Two reads because lookup and creation each read the history twice: once for the count, once
  // more for the list or the free number.
  return ReadSteps(0x00F6, containers) + ReadSteps(0x00F6, containers);
}

// NewContainer where `containers` is the history before and `number` the free number.
Steps Creation(const Bytes& containers, uint8_t number, const std::string& name, const Bytes& containersAfter) {
  // The steps follow NewContainer's order: history reads, file creation with its entry in file
  // history 1, the 168-byte record write, and the container history change last.
  const uint16_t file = ContainerFile(number);
  return CountAndList(containers) + Steps{{CreateFile(file, 0x00, 0x0F, 0x0F, 168), {}}} +
         HistoryUpdate(1, History(1, {0x0091}), History(1, {0x0091, file})) + WriteSteps(file, Record(name, number)) +
         HistoryUpdate(3, containers, containersAfter);
}

// Deleting a data file: selected, deleted, cleared from the file history.
Steps FileDeletion(uint16_t cardId) {
  // History(1, {cardId}) assumes the deleted file was the only one recorded in the file history.
  return Steps{{SelectFile(cardId), {}}, {DeleteFile(cardId), {}}} +
         HistoryUpdate(1, History(1, {cardId}), History(1));
}

class ContainerEntries : public ScriptedCardTest {
 protected:
  // Every call here goes through the loaded library's exported functions, not the manager
  // directly.
  const FUNCTION_SET& f = Driver().functions;
};

TEST_F(ContainerEntries, TheFirstContainerOfAFreshDf) {
  // An empty container history: the free number is 1, so the record goes to file 0x00C4.
  const Steps steps = Creation(History(3), 1, "first", History(3, {0x0101}));
  Script(steps);
  EXPECT_EQ(f.NewContainer(kDevice, "first"), 0u);
  // Card file 00 C4, recorded in the file history; the name at offset 1 and 01 at offset 65.
  const Bytes write = WriteBlock(0, Record("first", 1));
  ASSERT_NE(std::find_if(steps.begin(), steps.end(), [&](const Step& step) { return step.command == write; }),
            steps.end());
  // The record is written in one update command with offset 0 and length A8, which is 168.
  EXPECT_EQ(Bytes(write.begin(), write.begin() + 5), (Bytes{0x00, 0xD6, 0x00, 0x00, 0xA8}));
  // Data starts after the 5-byte header, so the name at record offset 1 sits at command byte 6 and
  // the number at offset 65 at byte 70.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(write.data() + 6), 5), "first");
  EXPECT_EQ(write[5 + 65], 0x01);
  EXPECT_EQ(steps[4].command, CreateFile(0x00C4, 0x00, 0x0F, 0x0F, 168));
  ExpectEachReaderFailureEndsTheRun(steps, [&] { return f.NewContainer(kDevice, "first"); });
}

// Deleting "two" reads record 1 first without a match, then record 2 in file 0x00C5, which has no
// key slots, so only its file and history entry go; the next creation gets number 2 and file
// 0x00C5 again.
TEST_F(ContainerEntries, ADeletedContainersNumberIsReused) {
  const Bytes three = History(3, {0x0101, 0x0202, 0x0303});
  const Bytes two = History(3, {0x0101, 0x0000, 0x0303});
  Script(CountAndList(three) + ReadSteps(0x00C4, Record("one", 1)) + ReadSteps(0x00C5, Record("two", 2)) +
         FileDeletion(0x00C5) + HistoryUpdate(3, three, two));
  EXPECT_EQ(f.DeleteContainer(kDevice, "two"), 0u);
  Script(Creation(two, 2, "again", three));
  EXPECT_EQ(f.NewContainer(kDevice, "again"), 0u);
}

TEST_F(ContainerEntries, NoRoomAndNamesThatDoNotFit) {
  // Here the count alone is at the limit, so creation stops after the first history read and never
  // looks for a free number.
  Script(ReadSteps(0x00F6, Bytes(16, 0x05)));
  EXPECT_EQ(f.NewContainer(kDevice, "ninth"), 0x1000000Cu);
  // Entries neither used nor free: room by count, but no number to give.
  Script(CountAndList(History(3, {0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100})));
  // A free number of 0 gives the same full result as the count check.
  EXPECT_EQ(f.NewContainer(kDevice, "ninth"), 0x1000000Cu);
  EXPECT_EQ(QXScriptPending(), 0u);

  const uint32_t calls = QXScriptCalls();
  // A 64-character name is one too long for 63 characters plus the zero; it is refused with no
  // reader call, as the unchanged call count shows.
  EXPECT_EQ(f.NewContainer(kDevice, std::string(64, 'n').c_str()), 0x10006700u);
  EXPECT_EQ(QXScriptCalls(), calls);
}

TEST_F(ContainerEntries, ANameOf63CharactersIsStoredAndFoundAgain) {
  const std::string name(63, 'x');
  Script(Creation(History(3), 1, name, History(3, {0x0101})));
  EXPECT_EQ(f.NewContainer(kDevice, name.c_str()), 0u);
  const Bytes record = Record(name, 1);
  // 63 characters fill offsets 1 to 63, leaving the zero at 64 that the name comparison requires.
  EXPECT_EQ(record[64], 0x00);  // the name's terminating zero

  Script(CountAndList(History(3, {0x0101})) + ReadSteps(0x00C4, record));
  CONTAINER_INFO found{};
  EXPECT_EQ(f.GetContainer(kDevice, name.c_str(), &found), 0u);
  // The whole record comes back byte for byte, not just the name.
  EXPECT_EQ(Of(found), record);
}

TEST_F(ContainerEntries, Lookups) {
  const Bytes oneAndThree = History(3, {0x0101, 0x0000, 0x0303});
  const Bytes alpha = Record("alpha", 1, 0x11);
  const Bytes beta = Record("beta", 3, 0x22);
  const std::string longName(64, 'b');
  const Bytes unterminated = Record(longName, 3);
  CONTAINER_INFO sentinel;
  // Filled with kUnwritten so a case can tell a record left alone from one overwritten with zeros.
  std::memset(&sentinel, kUnwritten, sizeof sentinel);
  struct Case {
    const char* what;
    const char* name;  // null: by position
    uint32_t index;
    Steps steps;
    uint32_t result;
    Bytes found;  // empty: the record is left as it was
  };
  // By-name lookups read records in list order and stop at the first match, so "beta" needs both
  // reads and "alpha" one; a miss reads every listed record and still returns 0.
  const Steps both = CountAndList(oneAndThree) + ReadSteps(0x00C4, alpha) + ReadSteps(0x00C6, beta);
  // "bet" fails because the stored and wanted lengths differ; the 64-character record fills its
  // name field with no zero, so it never matches even its own name. Position 2 equals the count of
  // two and reads both records without a match; an empty history ends with 0x10006A82 after one
  // read.
  const Case cases[] = {
      {"by name", "beta", 0, both, 0, beta},
      {"by name, first of two", "alpha", 0, CountAndList(oneAndThree) + ReadSteps(0x00C4, alpha), 0, alpha},
      {"by name, none", "gamma", 0, both, 0, {}},
      {"by name, a prefix", "bet", 0, both, 0, {}},
      {"by name, a stored name without its zero", longName.c_str(), 0,
       CountAndList(oneAndThree) + ReadSteps(0x00C4, alpha) + ReadSteps(0x00C6, unterminated), 0, {}},
      {"by position 1", nullptr, 1, both, 0, beta},
      {"by position, at the count", nullptr, 2, both, 0, {}},
      {"no containers, by name", "alpha", 0, ReadSteps(0x00F6, History(3)), 0x10006A82, {}},
      {"no containers, by position", nullptr, 0, ReadSteps(0x00F6, History(3)), 0x10006A82, {}},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    Script(c.steps);
    CONTAINER_INFO out = sentinel;
    // A null name selects the by-position entry, so one table drives both entries through the same
    // lookup.
    const uint32_t result = c.name != nullptr ? f.GetContainer(kDevice, c.name, &out)
                                              : f.GetContainerByIndex(kDevice, c.index, &out);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Of(out), c.found.empty() ? Of(sentinel) : c.found) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
    EXPECT_EQ(QXScriptMismatches(), 0u) << c.what;
  }
}

TEST_F(ContainerEntries, CountAndPositionAfterADeletion) {
  // Containers 1 and 2 made, container 1 deleted.
  const Bytes onlyTwo = History(3, {0x0000, 0x0202});
  Script(ReadSteps(0x00F6, onlyTwo));
  uint32_t count = 99;
  EXPECT_EQ(f.GetContainerCount(kDevice, &count), 0u);
  EXPECT_EQ(count, 1u);
  Script(CountAndList(onlyTwo) + ReadSteps(0x00C5, Record("two", 2)));
  CONTAINER_INFO out{};
  // Position 0 is the first listed container, here number 2 in file 0x00C5, since a freed number
  // is not listed.
  EXPECT_EQ(f.GetContainerByIndex(kDevice, 0, &out), 0u);
  EXPECT_EQ(out.ucCtnID, 2);

  // When the history cannot be selected the status comes back in the result, and the count is set
  // to 0 rather than left at 99.
  reader::script::Expect(SelectFile(0x00F6), {}, 0x6A82);
  count = 99;
  EXPECT_EQ(f.GetContainerCount(kDevice, &count), 0x10006A82u);
  EXPECT_EQ(count, 0u);
}

TEST_F(ContainerEntries, DeletionRemovesTheKeyFilesAndNumbersTheRecordNames) {
  const Bytes one = History(3, {0x0101});
  struct Case {
    const char* what;
    Bytes record;
    Steps keySteps;     // after the lookup, before the container file
    Steps pairSteps;    // after the container history
  };
  const Bytes pairs = History(2, {0x0101, 0x0202});
  // Key files are the record's identifiers plus 0x90, so 5 gives 0x0095. Key files go before the
  // container file and key-pair numbers are cleared after the container history, slot 2's before
  // slot 1's; a slot with a zero file identifier or pair number deletes and clears nothing.
  const Case cases[] = {
      {"two key slots", Record("c", 1, 1, 5, 2, 6), FileDeletion(0x0095) + FileDeletion(0x0096),
       HistoryUpdate(2, pairs, History(2, {0x0101})) + HistoryUpdate(2, History(2, {0x0101}), History(2))},
      {"second slot without a file", Record("c", 1, 1, 5, 2, 0), FileDeletion(0x0095),
       HistoryUpdate(2, pairs, History(2, {0, 0x0202}))},
      {"first slot without a key pair", Record("c", 1, 0, 5, 2, 6), FileDeletion(0x0096),
       HistoryUpdate(2, pairs, History(2, {0x0101}))},
      {"no keys", Record("c", 1), {}, {}},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    Script(CountAndList(one) + ReadSteps(0x00C4, c.record) + c.keySteps + FileDeletion(0x00C4) +
           HistoryUpdate(3, one, History(3)) + c.pairSteps);
    EXPECT_EQ(f.DeleteContainer(kDevice, "c"), 0u) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
    EXPECT_EQ(QXScriptMismatches(), 0u) << c.what;
  }
}

TEST_F(ContainerEntries, DeletionGoesOnPastFailuresAndReportsOnlyTheLookup) {
  const Bytes one = History(3, {0x0101});
  // The first key file is missing; everything after it is still removed.
  Script(CountAndList(one) + ReadSteps(0x00C4, Record("c", 1, 1, 5)) + Steps{{SelectFile(0x0095), {}, 0x6A82}} +
         FileDeletion(0x00C4) + HistoryUpdate(3, one, History(3)) +
         HistoryUpdate(2, History(2, {0x0101}), History(2)));
  // Once the lookup has succeeded, deletion returns 0 whatever the key file's select answered.
  EXPECT_EQ(f.DeleteContainer(kDevice, "c"), 0u);
  EXPECT_EQ(QXScriptPending(), 0u);

  // No container bears the name: nothing is deleted.
  Script(CountAndList(one) + ReadSteps(0x00C4, Record("c", 1, 1, 5)));
  // A name matching no record ends with kResultNoContainer after every listed record is read, and
  // nothing is deleted.
  EXPECT_EQ(f.DeleteContainer(kDevice, "other"), 0x10006A82u);
  EXPECT_EQ(QXScriptPending(), 0u);

  // Unlike the later steps, a reader failure during the lookup is passed back, for deletion as for
  // GetContainer.
  ExpectEachReaderFailureEndsTheRun(CountAndList(one) + ReadSteps(0x00C4, Record("c", 1)),
                                    [&] { return f.DeleteContainer(kDevice, "c"); });
  ExpectEachReaderFailureEndsTheRun(CountAndList(one) + ReadSteps(0x00C4, Record("c", 1)), [&] {
    CONTAINER_INFO out{};
    return f.GetContainer(kDevice, "c", &out);
  });
}

TEST_F(ContainerEntries, ModifyRewritesTheContainerTheRecordNumbers) {
  // Number 8 gives file 0x00CB; the name argument differs from the record's and is ignored.
  CONTAINER_INFO ctn = Info(Record("any", 8, 3, 7));
  Script(WriteSteps(0x00CB, Of(ctn)));
  EXPECT_EQ(f.ModifyContainer(kDevice, "not used", &ctn), 0u);
  EXPECT_EQ(QXScriptPending(), 0u);

  const uint32_t calls = QXScriptCalls();
  // 0 and 9 lie just outside 1..8 and 0xFF far outside; each is refused before any reader call.
  for (const uint8_t number : {uint8_t{0}, uint8_t{9}, uint8_t{0xFF}}) {
    ctn.ucCtnID = number;
    EXPECT_EQ(f.ModifyContainer(kDevice, "c", &ctn), 0x10000009u) << int{number};
  }
  EXPECT_EQ(QXScriptCalls(), calls);
}

TEST_F(ContainerEntries, NullArgumentsAreRefusedUnsent) {
  // Every call has a nonzero handle, so each refusal comes from a pointer check, and none reaches
  // the reader.
  CONTAINER_INFO ctn{};
  EXPECT_EQ(f.NewContainer(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.GetContainerCount(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.GetContainer(kDevice, nullptr, &ctn), 0x10000001u);
  EXPECT_EQ(f.GetContainer(kDevice, "c", nullptr), 0x10000001u);
  EXPECT_EQ(f.GetContainerByIndex(kDevice, 0, nullptr), 0x10000001u);
  EXPECT_EQ(f.DeleteContainer(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.ModifyContainer(kDevice, nullptr, &ctn), 0x10000001u);
  EXPECT_EQ(f.ModifyContainer(kDevice, "c", nullptr), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

}  // namespace
