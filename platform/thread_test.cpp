#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <future>
#include <memory>

namespace {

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
  volatile char deep[512 * 1024];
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

}  // namespace
