// The device lock between two processes, through the entries of libostrelIC.so.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ostrelic/testing/loaded_driver.h"
#include "platform/named_mutex.h"
#include "reader/scripted/scripted_reader.h"

namespace {

using WaitResult = platform::NamedMutex::WaitResult;
using std::chrono::milliseconds;

constexpr int kPatience = 10000;  // ms: only reached when the behaviour is broken

class DeviceLockAcrossProcesses : public ::testing::Test {
 protected:
  // Each test starts from an empty script with one present reader.
  void SetUp() override {
    QXScriptReset();
    QXScriptAddReader(reader, QX_STATE_PRESENT, 0);
    // The pipe carries one-character messages from the forked child to the parent, and the child
    // inherits both ends across fork.
    ASSERT_EQ(pipe(fromChild_), 0);
  }
  void TearDown() override {
    close(fromChild_[0]);
    close(fromChild_[1]);
  }

  // The write result is ignored: a lost message shows up as the parent's Hear returning 0.
  void Tell(char c) { [[maybe_unused]] ssize_t n = write(fromChild_[1], &c, 1); }
  // The child's next message, or 0 when none comes within `ms`.
  char Hear(int ms) {
    pollfd p{fromChild_[0], POLLIN, 0};
    char c = 0;
    // A timeout, a poll error or a failed read all give 0, which no message uses.
    if (poll(&p, 1, ms) == 1 && read(fromChild_[0], &c, 1) == 1) return c;
    return 0;
  }
  // Opens its own handle on the driver's named mutex and releases it again whenever it got
  // ownership, so a probe leaves the lock as it found it; kFailed means the mutex could not be
  // opened.
  static WaitResult TryLock(milliseconds wait) {
    auto mutex = platform::NamedMutex::Open(ostrelic::test_support::DeviceLockName());
    if (mutex == nullptr) return WaitResult::kFailed;
    const WaitResult result = mutex->Wait(wait);
    if (result == WaitResult::kAcquired || result == WaitResult::kAbandoned) mutex->Release();
    return result;
  }

  const FUNCTION_SET& f = ostrelic::test_support::Driver().functions;
  const char* reader = ostrelic::test_support::ConnectionReader().c_str();
  int fromChild_[2] = {-1, -1};
};

TEST_F(DeviceLockAcrossProcesses, SecondProcessWaitsForTheFirstToDisconnect) {
  DEVHANDLE handle = 0;
  ASSERT_EQ(f.ConnectDevice(reader, &handle), 0u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A 20 ms probe that times out shows the parent's connection holds the lock for other
    // processes too; the child then blocks in ConnectDevice until the parent disconnects.
    Tell(TryLock(milliseconds(20)) == WaitResult::kTimeout ? 'h' : 'f');
    DEVHANDLE childHandle = 0;
    const bool connected = f.ConnectDevice(reader, &childHandle) == 0;
    Tell(connected ? 'c' : 'x');
    f.DisconnectDevice(childHandle);
    _exit(0);
  }
  EXPECT_EQ(Hear(kPatience), 'h');  // the child found the lock held
  EXPECT_EQ(Hear(100), 0);          // and is still waiting in ConnectDevice
  EXPECT_EQ(f.DisconnectDevice(handle), 0u);
  EXPECT_EQ(Hear(kPatience), 'c');
  waitpid(child, nullptr, 0);
  // With both connections closed nobody holds the lock, so this probe must acquire rather than
  // time out.
  EXPECT_EQ(TryLock(milliseconds(kPatience)), WaitResult::kAcquired);
}

TEST_F(DeviceLockAcrossProcesses, KilledHolderFreesTheNextProcessAtOnce) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DEVHANDLE childHandle = 0;
    Tell(f.ConnectDevice(reader, &childHandle) == 0 ? 'c' : 'x');
    // The child keeps its connection, and with it the lock, until it is killed.
    pause();
    _exit(0);
  }
  ASSERT_EQ(Hear(kPatience), 'c');
  EXPECT_EQ(TryLock(milliseconds(20)), WaitResult::kTimeout);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // SIGKILL skips DisconnectDevice, so the next waiter gets the mutex as abandoned at once instead
  // of waiting out the limit.
  EXPECT_EQ(TryLock(milliseconds(kPatience)), WaitResult::kAbandoned);

  DEVHANDLE handle = 0;
  EXPECT_EQ(f.ConnectDevice(reader, &handle), 0u);
  EXPECT_EQ(f.DisconnectDevice(handle), 0u);
}

}  // namespace
