// CCardDevice inside the process: the parts no entry reaches (the COS version) and the device
// lock with a short wait limit.
#include "ostrelic/access/card_device.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "ostrelic/access/device_lock.h"
#include "platform/named_mutex.h"
#include "reader/scripted/script.h"

namespace {

using reader::script::Bytes;

// The handle that ConnectDevice hands back from the scripted reader, checked at 472.
constexpr DEVHANDLE kDevice = 0x00C0FFEE;
// GetCosVersion's command, with Le 0x28.
const Bytes kVersionCommand = {0x80, 0xCA, 0x00, 0x0C, 0x28};

class CardDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { QXScriptReset(); }
  void TearDown() override {
    EXPECT_EQ(QXScriptMismatches(), 0u);
    EXPECT_EQ(QXScriptPending(), 0u);
  }
  ostrelic::CCardDevice device_;
};

// Four exchanges are checked. On success, version is byte 6. A 6D00 refusal gives the
// version-refused code and zeroes the version. A reader failure gives 0x10000006, again with
// version 0. A two-byte answer succeeds, but byte 6 reads as 0.
TEST_F(CardDeviceTest, CosVersionIsByteSixOfTheAnswer) {
  Bytes answer(0x28);
  answer[6] = 0x41;
  reader::script::Expect(kVersionCommand, answer, 0x9000);
  uint32_t version = 99;
  EXPECT_EQ(device_.GetCosVersion(kDevice, &version), 0u);
  EXPECT_EQ(version, 0x41u);

  reader::script::Expect(kVersionCommand, answer, 0x6D00);
  EXPECT_EQ(device_.GetCosVersion(kDevice, &version), 0x10000008u);
  EXPECT_EQ(version, 0u);

  version = 99;
  reader::script::ExpectFailure(kVersionCommand, 1);
  EXPECT_EQ(device_.GetCosVersion(kDevice, &version), 0x10000006u);
  EXPECT_EQ(version, 0u);

  version = 99;
  reader::script::Expect(kVersionCommand, {0x00, 0x01}, 0x9000);  // too short: the byte reads as 0
  EXPECT_EQ(device_.GetCosVersion(kDevice, &version), 0u);
  EXPECT_EQ(version, 0u);
}

// Another thread holds the reader's named mutex, so the lock cannot be taken. With a 30 ms wait
// limit, ConnectDevice still connects once the wait runs out. The pid in the name keeps concurrent
// runs apart.
TEST_F(CardDeviceTest, ConnectionGoesAheadWhenTheLockWaitRunsOut) {
  const std::string reader = "Core Lock Reader " + std::to_string(getpid());
  const std::string lockName = std::string(ostrelic::kDeviceLockPrefix) + "Core_Lock_Reader_" + std::to_string(getpid());
  QXScriptAddReader(reader.c_str(), QX_STATE_PRESENT, 0);
  ostrelic::CDeviceLock::SetWaitLimitForTesting(std::chrono::milliseconds(30));

  std::promise<void> held;
  std::promise<void> done;
  // held is set only after the mutex is acquired, so the connect runs while it is held. The thread
  // then keeps the mutex until done is set.
  std::thread holder([&] {
    auto mutex = platform::NamedMutex::Open(lockName);
    if (mutex == nullptr) {
      ADD_FAILURE() << "no named mutex";
      held.set_value();
      return;
    }
    EXPECT_EQ(mutex->Wait(std::chrono::milliseconds(1000)), platform::NamedMutex::WaitResult::kAcquired);
    held.set_value();
    done.get_future().wait();
    EXPECT_TRUE(mutex->Release());
  });
  held.get_future().wait();
  DEVHANDLE handle = 0;
  EXPECT_EQ(device_.ConnectDevice(reader.c_str(), &handle), 0u);
  EXPECT_EQ(handle, kDevice);
  EXPECT_EQ(device_.DisconnectDevice(handle), 0u);  // releases nothing: this thread never owned it
  done.set_value();
  holder.join();
  // Restores the normal wait so later tests are not shortened.
  ostrelic::CDeviceLock::SetWaitLimitForTesting(ostrelic::kDeviceLockWait);
  // Removes the shared-memory object behind the named mutex, so a later run does not find it.
  shm_unlink(platform::NamedMutex::ObjectName(lockName).c_str());
}

}  // namespace
