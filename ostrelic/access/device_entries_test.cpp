// The device entries of libostrelIC.so against the scripted reader.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ostrelic/testing/loaded_driver.h"
#include "platform/named_mutex.h"
#include "reader/scripted/script.h"

namespace {

using reader::script::Bytes;
using WaitResult = platform::NamedMutex::WaitResult;

// Nonzero, so the entries' zero-handle check lets it through; the connection test also expects it
// as the handle ConnectDevice hands back.
constexpr DEVHANDLE kDevice = 0x00C0FFEE;
constexpr uint8_t kUnwritten = 0xEE;
// The exact commands the size entries and ClearStatus are expected to send.
const Bytes kFreeSize = {0x80, 0xCA, 0x00, 0x02, 0x02};
const Bytes kTotalSize = {0x80, 0xCA, 0x00, 0x0D, 0x02};
const Bytes kClearStatus = {0x00, 0xEA, 0x00, 0x00, 0x00};

class DeviceEntries : public ::testing::Test {
 protected:
  void SetUp() override { QXScriptReset(); }
  // Every test must use up all its scripted steps, with no command sent that differs from the
  // script.
  void TearDown() override {
    EXPECT_EQ(QXScriptMismatches(), 0u);
    EXPECT_EQ(QXScriptPending(), 0u);
  }

  // True when another thread could take the device lock right now.
  static bool LockIsFree() {
    // The probe runs on its own thread because the owning thread can take the lock again without
    // waiting, as the double connection below shows, so a wait from the test thread would always
    // succeed. An abandoned lock counts as free, and a lock taken by the probe is released at once
    // so it holds nothing afterwards.
    bool free = false;
    std::thread([&] {
      auto mutex = platform::NamedMutex::Open(ostrelic::test_support::DeviceLockName());
      ASSERT_NE(mutex, nullptr);
      const WaitResult result = mutex->Wait(std::chrono::milliseconds(20));
      free = result == WaitResult::kAcquired || result == WaitResult::kAbandoned;
      if (free) mutex->Release();
    }).join();
    return free;
  }

  const FUNCTION_SET& f = ostrelic::test_support::Driver().functions;
  const char* reader = ostrelic::test_support::ConnectionReader().c_str();
};

// With ulPresentOnly 0 the names are copied in the reader library's zero-separated form: 18 bytes
// for two names, nothing written past them, and the count left at 77.
TEST_F(DeviceEntries, SlotListOfAllReadersIsTheListAsItCame) {
  QXScriptAddReader("Reader A", QX_STATE_EMPTY, 0);
  QXScriptAddReader("Reader B", QX_STATE_PRESENT, 0);
  char slots[1280];
  std::fill(std::begin(slots), std::end(slots), kUnwritten);
  uint32_t length = 0;
  uint32_t count = 77;
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 0), 0u);
  EXPECT_EQ(std::string(slots, length), std::string("Reader A\0Reader B\0", 18));
  EXPECT_EQ(slots[18], static_cast<char>(kUnwritten));
  EXPECT_EQ(count, 77u);
}

TEST_F(DeviceEntries, SlotListOfReadersWithACard) {
  struct Case {
    const char* what;
    uint32_t secondStateResult;
  };
  // With a card required, each such name gets its own 128-byte slot; the second case shows the
  // last state call's result is returned even when not 0, with the list still filled.
  for (const Case& c : {Case{"states read", 0}, Case{"last state call's result", 0x77}}) {
    QXScriptReset();
    QXScriptAddReader("First", QX_STATE_EMPTY, 0);
    QXScriptAddReader("R 2", QX_STATE_PRESENT, c.secondStateResult);
    char slots[2 * 128];
    std::fill(std::begin(slots), std::end(slots), kUnwritten);
    uint32_t length = 100;  // added to, not reset
    uint32_t count = 77;
    EXPECT_EQ(f.GetSlotList(slots, &length, &count, 1), c.secondStateResult) << c.what;
    EXPECT_STREQ(slots, "R 2") << c.what;
    EXPECT_EQ(slots[4], static_cast<char>(kUnwritten)) << c.what;
    // The 3 characters of "R 2" and its zero take the length from 100 to 104.
    EXPECT_EQ(length, 104u) << c.what;
    EXPECT_EQ(count, 1u) << c.what;
  }
}

// A 128-character name leaves no room for its zero in a 128-byte slot and is dropped in both
// modes: the full list shrinks to "A\0B\0", and the card list holds two slots with a length of 4.
TEST_F(DeviceEntries, SlotListSkipsNamesTooLongToConnectTo) {
  const std::string tooLong(128, 'L');
  const std::string list = std::string("A\0", 2) + tooLong + std::string("\0B\0", 3);
  QXScriptSetReaderList(list.data(), static_cast<uint32_t>(list.size()), 3);
  QXScriptAddReader("A", QX_STATE_PRESENT, 0);
  QXScriptAddReader(tooLong.c_str(), QX_STATE_PRESENT, 0);
  QXScriptAddReader("B", QX_STATE_PRESENT, 0);

  char all[1280] = {};
  uint32_t length = 0;
  uint32_t count = 0;
  EXPECT_EQ(f.GetSlotList(all, &length, &count, 0), 0u);
  EXPECT_EQ(std::string(all, length), std::string("A\0B\0", 4));

  char present[3 * 128] = {};
  length = 0;
  EXPECT_EQ(f.GetSlotList(present, &length, &count, 1), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(present, "A");
  EXPECT_STREQ(present + 128, "B");
  EXPECT_EQ(length, 4u);
}

TEST_F(DeviceEntries, SlotListWritesNoMoreThanTheListHolds) {
  // A reader library claiming 12 readers and 2000 bytes of names.
  std::string list;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Reader " + std::to_string(i);
    list.append(name).push_back('\0');
    QXScriptAddReader(name.c_str(), QX_STATE_PRESENT, 0);
  }
  list.resize(2000, 'x');
  QXScriptSetReaderList(list.data(), static_cast<uint32_t>(list.size()), 12);

  char slots[11 * 128];
  std::fill(std::begin(slots), std::end(slots), kUnwritten);
  uint32_t length = 0;
  uint32_t count = 0;
  // Twelve readers have a card, but only ten 128-byte slots are filled and the eleventh is
  // untouched; the full list is cut to at most 1280 bytes although the library reports 2000.
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 1), 0u);
  EXPECT_EQ(count, 10u);
  EXPECT_STREQ(slots + 9 * 128, "Reader 9");
  EXPECT_EQ(slots[10 * 128], static_cast<char>(kUnwritten));

  char all[1280 + 16];
  std::fill(std::begin(all), std::end(all), kUnwritten);
  EXPECT_EQ(f.GetSlotList(all, &length, &count, 0), 0u);
  EXPECT_LE(length, 1280u);
  EXPECT_EQ(all[1280], static_cast<char>(kUnwritten));
}

// A failing list call becomes 0x10000004 in both modes, with the buffer, length and count all left
// as they were.
TEST_F(DeviceEntries, SlotListFailsWhenTheReadersCannotBeListed) {
  QXScriptSetListResult(0x8010002E);
  char slots[128];
  std::fill(std::begin(slots), std::end(slots), kUnwritten);
  uint32_t length = 9;
  uint32_t count = 9;
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 0), 0x10000004u);
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 1), 0x10000004u);
  EXPECT_EQ(slots[0], static_cast<char>(kUnwritten));
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(count, 9u);
}

TEST_F(DeviceEntries, NullLengthAndSizePointersAreRefusedWithoutAReaderCall) {
  char slots[128];
  uint8_t bytes[128];
  uint32_t length = 0;
  DEVHANDLE handle = 0;
  struct Case {
    const char* what;
    uint32_t result;
  };
  // Each call runs as the array is built; "GetATR both" shows the length pointer is checked before
  // the buffer, so both null is a refusal, not a length query.
  const Case cases[] = {
      {"GetSlotList pulLen", f.GetSlotList(slots, nullptr, &length, 0)},
      {"GetSlotList pulCount", f.GetSlotList(slots, &length, nullptr, 1)},
      {"ConnectDevice szDevName", f.ConnectDevice(nullptr, &handle)},
      {"ConnectDevice phDevice", f.ConnectDevice(reader, nullptr)},
      {"GetATR pulATRLen", f.GetATR(kDevice, bytes, nullptr)},
      {"GetATR both", f.GetATR(kDevice, nullptr, nullptr)},
      {"GetFreeSize", f.GetFreeSize(kDevice, nullptr)},
      {"GetTotalSize", f.GetTotalSize(kDevice, nullptr)},
      {"GetSerialNumber pulSerialLen", f.GetSerialNumber(kDevice, bytes, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0x10000001u) << c.what;
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST_F(DeviceEntries, LengthQueriesAskNothingOfTheReader) {
  uint32_t length = 0;
  // A null buffer stores the length to allocate, 128 for the ATR and 64 for the serial number, and
  // returns 0x10000002 without any reader call.
  EXPECT_EQ(f.GetATR(kDevice, nullptr, &length), 0x10000002u);
  EXPECT_EQ(length, 128u);
  EXPECT_EQ(f.GetSerialNumber(kDevice, nullptr, &length), 0x10000002u);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

// Both entries return the reader's result unchanged; on failure the serial length of 8 is still
// stored.
TEST_F(DeviceEntries, AtrAndSerialNumberPassTheReadersResultOn) {
  const uint8_t atr[] = {0x3B, 0x02, 0x14, 0x50};
  QXScriptSetAtr(atr, sizeof atr, 0);
  uint8_t buffer[128] = {};
  uint32_t length = sizeof buffer;
  EXPECT_EQ(f.GetATR(kDevice, buffer, &length), 0u);
  EXPECT_EQ(Bytes(buffer, buffer + length), Bytes(std::begin(atr), std::end(atr)));
  QXScriptSetAtr(atr, sizeof atr, 0x1234);
  EXPECT_EQ(f.GetATR(kDevice, buffer, &length), 0x1234u);

  const uint8_t serial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QXScriptSetSerial(serial, 0);
  length = 0;
  EXPECT_EQ(f.GetSerialNumber(kDevice, buffer, &length), 0u);
  EXPECT_EQ(Bytes(buffer, buffer + length), Bytes(std::begin(serial), std::end(serial)));
  QXScriptSetSerial(serial, 0x4321);
  length = 0;
  EXPECT_EQ(f.GetSerialNumber(kDevice, buffer, &length), 0x4321u);
  EXPECT_EQ(length, 8u);  // stored whatever the reader returned
}

TEST_F(DeviceEntries, CardSizes) {
  using SizeEntry = uint32_t (*)(DEVHANDLE, uint32_t*);
  struct Case {
    const char* what;
    SizeEntry entry;
    const Bytes& command;
    Bytes answer;
    uint32_t status;
    uint32_t readerResult;
    uint32_t result;
    uint32_t size;
  };
  // Free size is the two answer bytes big-endian, so 01 00 is 256; total size is that value times
  // 1024, so 00 40 is 64 and gives 65536. Only the first two bytes count however long the answer,
  // 240 bytes of 01 giving 257, and a one-byte answer is read as 03 00. A refused status gives
  // 0x10000007 for free size and 0x10000008 for total size, a reader failure 0x10000006, and every
  // failure sets the size to 0.
  const Case cases[] = {
      {"free 01 00", f.GetFreeSize, kFreeSize, {0x01, 0x00}, 0x9000, 0, 0, 256},
      {"free FF FF", f.GetFreeSize, kFreeSize, {0xFF, 0xFF}, 0x9000, 0, 0, 65535},
      {"total 00 40", f.GetTotalSize, kTotalSize, {0x00, 0x40}, 0x9000, 0, 0, 65536},
      {"total FF FF", f.GetTotalSize, kTotalSize, {0xFF, 0xFF}, 0x9000, 0, 0, 65535u * 1024u},
      {"free, answer past Le", f.GetFreeSize, kFreeSize, Bytes(240, 0x01), 0x9000, 0, 0, 257},
      {"free, answer beyond the buffer", f.GetFreeSize, kFreeSize, Bytes(600, 0x02), 0x9000, 0, 0, 514},
      {"free, short answer", f.GetFreeSize, kFreeSize, {0x03}, 0x9000, 0, 0, 0x300},
      {"free refused", f.GetFreeSize, kFreeSize, {0x01, 0x00}, 0x6A86, 0, 0x10000007, 0},
      {"total refused", f.GetTotalSize, kTotalSize, {0x01, 0x00}, 0x6A82, 0, 0x10000008, 0},
      {"free, reader failure", f.GetFreeSize, kFreeSize, {}, 0, 5, 0x10000006, 0},
      {"total, reader failure", f.GetTotalSize, kTotalSize, {}, 0, 5, 0x10000006, 0},
  };
  for (const Case& c : cases) {
    if (c.readerResult != 0) {
      reader::script::ExpectFailure(c.command, c.readerResult);
    } else {
      reader::script::Expect(c.command, c.answer, c.status);
    }
    uint32_t size = 99;
    EXPECT_EQ(c.entry(kDevice, &size), c.result) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
  }
}

TEST_F(DeviceEntries, ClearStatusHasItsOwnRefusalCode) {
  // A refused status maps to 0x10000007 and a reader failure to 0x10000006.
  reader::script::Expect(kClearStatus, {}, 0x9000);
  EXPECT_EQ(f.ClearStatus(kDevice), 0u);
  reader::script::Expect(kClearStatus, {}, 0x6A86);
  EXPECT_EQ(f.ClearStatus(kDevice), 0x10000007u);
  reader::script::ExpectFailure(kClearStatus, 9);
  EXPECT_EQ(f.ClearStatus(kDevice), 0x10000006u);
}

TEST_F(DeviceEntries, ConnectionRefusalsGiveTheLockBack) {
  DEVHANDLE handle = 0;
  // Each refused connection leaves the lock free: with no card only the state is asked; a failing
  // connection gives the lock back; with a 128-character name nothing is asked of the reader and
  // the handle stays 0.
  QXScriptAddReader(reader, QX_STATE_EMPTY, 0);
  EXPECT_EQ(f.ConnectDevice(reader, &handle), 0x10000004u);  // no card
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(QXScriptCalls(), 1u);  // the state only, no connection

  QXScriptReset();
  QXScriptAddReader(reader, QX_STATE_PRESENT, 0);
  QXScriptSetConnectResult(0x8010000C, kDevice);
  EXPECT_EQ(f.ConnectDevice(reader, &handle), 0x10000004u);
  EXPECT_TRUE(LockIsFree());

  QXScriptReset();
  const std::string tooLong(128, 'L');
  QXScriptAddReader(tooLong.c_str(), QX_STATE_PRESENT, 0);
  EXPECT_EQ(f.ConnectDevice(tooLong.c_str(), &handle), 0x10000004u);
  EXPECT_EQ(QXScriptCalls(), 0u);
  EXPECT_EQ(handle, 0u);
}

TEST_F(DeviceEntries, ConnectedDeviceHoldsTheLockUntilDisconnected) {
  // The lock counts connections: two connections on one thread need two disconnections, a
  // disconnection from another thread returns 0 but releases nothing, and a failed disconnection
  // still releases before reporting 0x10000004.
  QXScriptAddReader(reader, QX_STATE_PRESENT, 0);
  DEVHANDLE handle = 0;
  ASSERT_EQ(f.ConnectDevice(reader, &handle), 0u);
  EXPECT_EQ(handle, kDevice);
  ASSERT_EQ(f.ConnectDevice(reader, &handle), 0u);  // the same thread again: no wait
  EXPECT_FALSE(LockIsFree());

  // A disconnection from a thread that does not own the lock gives nothing back.
  std::thread([&] { EXPECT_EQ(f.DisconnectDevice(handle), 0u); }).join();
  EXPECT_FALSE(LockIsFree());

  EXPECT_EQ(f.DisconnectDevice(handle), 0u);
  EXPECT_FALSE(LockIsFree());  // connected twice, disconnected once
  QXScriptSetDisconnectResult(0x80100009);
  EXPECT_EQ(f.DisconnectDevice(handle), 0x10000004u);  // refused, and the lock released all the same
  EXPECT_TRUE(LockIsFree());
}

}  // namespace
