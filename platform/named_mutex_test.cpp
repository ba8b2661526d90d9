/*
 * Exercises the named mutex across threads and handles in one process, across a forked child, and
 * against an object left without set-up. Each test uses its own name, so tests and runs never
 * share an object.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using platform::NamedMutex;
using Result = NamedMutex::WaitResult;
using std::chrono::milliseconds;

constexpr milliseconds kShort{20};
constexpr milliseconds kLong{10000};

// A name of its own per test and per run, removed again afterwards.
class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps concurrent runs apart, and the spaces in the test name pass through ObjectName
    // unchanged.
    name_ = "platform named mutex " + std::to_string(getpid()) + " " +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Open never removes the shared-memory object, so the fixture unlinks it after each test.
  void TearDown() override { shm_unlink(NamedMutex::ObjectName(name_).c_str()); }

  std::unique_ptr<NamedMutex> Open() {
    auto mutex = NamedMutex::Open(name_);
    EXPECT_NE(mutex, nullptr);
    return mutex;
  }

  std::string name_;
};

TEST(NamedMutexName, UnfitCharactersAreReplaced) {
  EXPECT_EQ(NamedMutex::ObjectName("ABC-1 2_x"), "/ABC-1 2_x");
  EXPECT_EQ(NamedMutex::ObjectName("a/b\x01" "c\x7F"), "/a_b_c_");
  EXPECT_EQ(NamedMutex::ObjectName(""), "/");
}

TEST_F(NamedMutexTest, RecursivePerThread) {
  auto mutex = Open();
  EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired);
  EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired);
  EXPECT_TRUE(mutex->Release());
  EXPECT_TRUE(mutex->Release());
  // Two waits raised the count to two. After two releases the thread no longer owns the mutex, so
  // the third release fails.
  EXPECT_FALSE(mutex->Release());
}

TEST_F(NamedMutexTest, ReleaseByAThreadThatDoesNotOwnItChangesNothing) {
  auto mutex = Open();
  ASSERT_EQ(mutex->Wait(kShort), Result::kAcquired);
  std::thread([&] {
    EXPECT_FALSE(mutex->Release());
    // The main thread still owns the mutex, so this thread's wait can only time out.
    EXPECT_EQ(mutex->Wait(kShort), Result::kTimeout);
  }).join();
  EXPECT_TRUE(mutex->Release());
  std::thread([&] {
    EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired);
    EXPECT_TRUE(mutex->Release());
  }).join();
}

TEST_F(NamedMutexTest, TwoHandlesShareOneMutex) {
  auto first = Open();
  auto second = Open();
  ASSERT_EQ(first->Wait(kShort), Result::kAcquired);
  std::thread([&] { EXPECT_EQ(second->Wait(kShort), Result::kTimeout); }).join();
  // Both handles map the same object, so the main thread, owner through the first handle, can
  // release through the second.
  EXPECT_TRUE(second->Release());  // same thread, same mutex: ownership counts per thread
}

TEST_F(NamedMutexTest, ThreadEndingWhileOwningAbandonsIt) {
  auto mutex = Open();
  std::thread([&] { EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired); }).join();
  // The thread ended while owning the mutex, so this wait returns abandoned and leaves the main
  // thread as owner. The next wait only adds a level, hence the two releases.
  EXPECT_EQ(mutex->Wait(kLong), Result::kAbandoned);
  EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired);
  EXPECT_TRUE(mutex->Release());
  EXPECT_TRUE(mutex->Release());
}

TEST_F(NamedMutexTest, KilledOwnerProcessFreesTheNextWaiterAtOnce) {
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto mutex = NamedMutex::Open(name_);
    const char state = mutex != nullptr && mutex->Wait(kLong) == Result::kAcquired ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(toParent[1], &state, 1);
    pause();
    _exit(0);
  }
  char state = 0;
  // Blocks until the child reports that it holds the mutex, so the first wait below times out
  // against a live owner.
  ASSERT_EQ(read(toParent[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  auto mutex = Open();
  EXPECT_EQ(mutex->Wait(kShort), Result::kTimeout);
  kill(child, SIGKILL);
  // Reaping the child ensures it has died before the wait that must then find the mutex abandoned.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(mutex->Wait(kLong), Result::kAbandoned);
  EXPECT_TRUE(mutex->Release());
  close(toParent[0]);
  close(toParent[1]);
}

TEST_F(NamedMutexTest, ObjectLeftUninitialisedByADeadCreatorIsSetUpByTheNextOpener) {
  // Makes the object as a creator that died before set-up would leave it: sized, zero-filled,
  // marker unset.
  const int fd = shm_open(NamedMutex::ObjectName(name_).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  auto mutex = Open();
  EXPECT_EQ(mutex->Wait(kShort), Result::kAcquired);
  EXPECT_TRUE(mutex->Release());
}

}  // namespace
