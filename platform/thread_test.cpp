#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps its per-thread state, about half a mebibyte, in the thread's stack block.
constexpr size_t kDeepFrameBytes = 64 * 1024;
#else
constexpr size_t kDeepFrameBytes = 512 * 1024;
#endif

struct Seen {
  std::promise<size_t> stackBytes;
  int argument = 0;
  bool detached = false;
};

// The thread owns a reference, so the promise outlives its own set_value call.
unsigned Probe(void* p) {
  const std::unique_ptr<std::shared_ptr<Seen>> owned(static_cast<std::shared_ptr<Seen>*>(p));
  Seen* seen = owned->get();
  pthread_attr_t attr;
  size_t size = 0;
  int state = 0;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_getdetachstate(&attr, &state);
  pthread_attr_destroy(&attr);
  seen->detached = state == PTHREAD_CREATE_DETACHED;
  // Half the stack in one frame: the work of a connection fits with room to spare.
  volatile char deep[kDeepFrameBytes];
  std::memset(const_cast<char*>(deep), seen->argument, sizeof deep);
  seen->stackBytes.set_value(deep[sizeof deep - 1] == seen->argument ? size : 0);
  return 0;
}

// A connection's thread has the desktop's 1 MiB stack: enough for its work, and small enough
// that the C library reuses freed stacks instead of mapping a new one per connection.
TEST(DetachedThread, RunsDetachedOnAOneMebibyteStack) {
  auto seen = std::make_shared<Seen>();
  seen->argument = 0x5A;
  auto size = seen->stackBytes.get_future();
  ASSERT_TRUE(platform::StartDetachedThread(Probe, new std::shared_ptr<Seen>(seen)));
  EXPECT_EQ(size.get(), 1024u * 1024u);
  EXPECT_TRUE(seen->detached);
}

// Work that holds its thread until every one of a round has started, so a round only ends
// when each start ran at once on a thread of its own.
struct Round {
  std::mutex lock;
  std::condition_variable changed;
  size_t started = 0;
  size_t finished = 0;
  size_t size = 0;
  std::set<pid_t> threads;
};

unsigned HoldUntilAllStarted(void* p) {
  auto* round = static_cast<Round*>(p);
  std::unique_lock guard(round->lock);
  round->threads.insert(gettid());
  ++round->started;
  round->changed.notify_all();
  round->changed.wait(guard, [&] { return round->started == round->size; });
  ++round->finished;
  round->changed.notify_all();
  return 0;
}

void RunRound(Round& round, size_t size) {
  round.size = size;
  for (size_t i = 0; i < size; ++i) ASSERT_TRUE(platform::StartDetachedThread(HoldUntilAllStarted, &round));
  std::unique_lock guard(round.lock);
  ASSERT_TRUE(round.changed.wait_for(guard, std::chrono::seconds(30), [&] { return round.finished == size; }));
}

// Every start runs at once, never queued behind a busy thread; a thread that finished its work
// takes a later start instead of a new thread being made.
TEST(DetachedThread, EveryStartRunsAtOnceAndFinishedThreadsAreReused) {
  constexpr size_t kSize = 24;
  Round first, second;
  // Time for threads of earlier tests to begin waiting, so the first round takes them too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RunRound(first, kSize);
  EXPECT_EQ(first.threads.size(), kSize);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RunRound(second, kSize);
  EXPECT_EQ(second.threads.size(), kSize);
  for (const pid_t thread : second.threads) EXPECT_EQ(first.threads.count(thread), 1u) << thread;
}

}  // namespace
