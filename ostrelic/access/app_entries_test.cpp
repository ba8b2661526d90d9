// The application entries of libostrelIC.so against the scripted reader: the personalisation
// of the MF and of a DF, command by command. PIN digests are MD5 (RFC 1321) of the 32-byte field,
// computed with Python's hashlib.md5.
#include <gtest/gtest.h>

#include <cstring>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/testing/loaded_driver.h"

namespace {

using namespace ostrelic::test_support;

const Bytes kDigest1234 = Hex("ECA3D9EF042AD5571C88A19FE0B7528B");
const Bytes kDigest87654321 = Hex("079FA3B8D777E4041B0DCD7CD3453937");
const Bytes kSelectMf = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};

APP_INFO App(uint32_t id) {
  APP_INFO app{};
  app.ulAppID = id;
  for (uint8_t i = 0; i < 16; ++i) app.ucAppName[i] = static_cast<uint8_t>('a' + i);
  app.ucAccess1 = 0x00;
  app.ucAccess2 = 0x00;
  std::memcpy(app.ucUnblockPin, "87654321", 8);
  app.ucUnblockPinRetries = 5;
  std::memcpy(app.ucUserPin, "1234", 4);
  app.ucUserPinRetries = 3;
  return app;
}

Bytes SelectApp(uint16_t id) { return {0x00, 0xA4, 0x00, 0x00, 0x02, Hi(id), Lo(id)}; }

// The key file, both PINs and the history files of these kinds, as every new DF gets them.
Steps KeyFilePinsAndHistory(std::initializer_list<uint32_t> kinds) {
  Steps steps = {
      {CreateFile(0x00FE, 0x09, 0x0F, 0x0F, 2048), {}},
      {Bytes{0x80, 0xD4, 0x00, 0x00, 0x16, 0xF1, 0x0A, 0x13, 0x55, 0x0F, 0x13} + kDigest87654321, {}},
      {Bytes{0x80, 0xD4, 0x00, 0x00, 0x16, 0xF2, 0x0A, 0x11, 0x33, 0x0F, 0x13} + kDigest1234, {}},
  };
  for (const uint32_t kind : kinds) {
    const auto size = static_cast<uint16_t>(HistorySize(kind));
    steps = steps + Steps{{CreateFile(HistoryFile(kind), 0x00, 0x0F, 0x0F, size), {}}} +
            WriteSteps(HistoryFile(kind), Bytes(size, 0x00));
  }
  return steps;
}

Steps MfPersonalisation() {
  const Bytes createMf = Bytes{0x80, 0xE0, 0x00, 0x00, 0x1A, 0x3F, 0x00, 0x38, 0x00, 0x0F, 0x13} +
                         Counting(16, 'a') + Bytes{0x02, 0x04, 0x01, 0x08};
  return Steps{{createMf, {}}} + KeyFilePinsAndHistory({4, 1, 2, 3}) + Steps{{{0x00, 0x44, 0x00, 0x00, 0x00}, {}}};
}

Steps DfCreation() {
  const Bytes createDf = Bytes{0x80, 0xE0, 0x00, 0x00, 0x16, 0x10, 0x01, 0x38, 0x00, 0x21, 0x22} + Counting(16, 'a');
  return Steps{{kSelectMf, {}}, {createDf, {}}} + KeyFilePinsAndHistory({1, 2, 3}) + Steps{{kSelectMf, {}}} +
         HistoryUpdate(4, History(4, {0x1002}), History(4, {0x1002, 0x1001})) + Steps{{SelectApp(0x1001), {}}};
}

class AppEntries : public ScriptedCardTest {
 protected:
  const FUNCTION_SET& f = Driver().functions;
};

TEST_F(AppEntries, PersonalisingTheMasterFile) {
  // The record's access bytes 00 00 give way to the MF's own 0F 13.
  APP_INFO app = App(0x3F00);
  const Steps steps = MfPersonalisation();
  Script(steps);
  EXPECT_EQ(f.CreateApplication(kDevice, &app), 0u);
  EXPECT_EQ(app.ucAccess1, 0x00);  // the caller's record is unchanged
  EXPECT_EQ(steps.size(), 1u + 3 + 4 * 3 + 1 + 1);  // kind 1's 480 zeros take two blocks
  ExpectEachReaderFailureEndsTheRun(steps, [&] { return f.CreateApplication(kDevice, &app); });
}

TEST_F(AppEntries, CreatingAnApplicationLeavesItCurrentAndListed) {
  APP_INFO app = App(0x1001);
  app.ucAccess1 = 0x21;
  app.ucAccess2 = 0x22;
  const Steps steps = DfCreation();
  Script(steps);
  EXPECT_EQ(f.CreateApplication(kDevice, &app), 0u);
  ExpectEachReaderFailureEndsTheRun(steps, [&] { return f.CreateApplication(kDevice, &app); });

  // A card refusal halfway, here of the user PIN install, leaves the DF as far as it was built.
  Script(Steps(steps.begin(), steps.begin() + 4));
  reader::script::Expect(steps[4].command, {}, 0x6A84);
  EXPECT_EQ(f.CreateApplication(kDevice, &app), 0x10006A84u);
}

TEST_F(AppEntries, RetryCountsThatDoNotFitANibbleAreRefusedUnsent) {
  for (const uint32_t id : {0x3F00u, 0x1001u}) {
    APP_INFO user = App(id);
    user.ucUserPinRetries = 16;
    APP_INFO unblock = App(id);
    unblock.ucUnblockPinRetries = 0xFF;
    EXPECT_EQ(f.CreateApplication(kDevice, &user), 0x10006A80u) << id;
    EXPECT_EQ(f.CreateApplication(kDevice, &unblock), 0x10006A80u) << id;
  }
  EXPECT_EQ(f.CreateApplication(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.SelectApplication(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.ExitApplication(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.DeleteApplication(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST_F(AppEntries, SelectingAndLeaving) {
  APP_INFO app = App(0x00021001);  // only the low 16 bits reach the card
  reader::script::Expect(SelectApp(0x1001), {}, 0x9000);
  EXPECT_EQ(f.SelectApplication(kDevice, &app), 0u);
  reader::script::Expect(SelectApp(0x1001), {}, 0x6A82);
  EXPECT_EQ(f.SelectApplication(kDevice, &app), 0x10006A82u);
  reader::script::Expect({0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, {}, 0x9000);
  EXPECT_EQ(f.ExitApplication(kDevice, &app), 0u);
}

TEST_F(AppEntries, DeletingAnApplicationTakesItOffTheList) {
  APP_INFO app = App(0x1001);
  // The DF is deleted unselected; the file history, which never lists a DF, stays as it was.
  const Steps steps = Steps{{kSelectMf, {}}, {DeleteFile(0x1001), {}}} +
                      HistoryUpdate(1, History(1, {0x00C4}), History(1, {0x00C4})) +
                      HistoryUpdate(4, History(4, {0x1002, 0x1001}), History(4, {0x1002, 0}));
  Script(steps);
  EXPECT_EQ(f.DeleteApplication(kDevice, &app), 0u);
  ExpectEachReaderFailureEndsTheRun(steps, [&] { return f.DeleteApplication(kDevice, &app); });
}

}  // namespace
