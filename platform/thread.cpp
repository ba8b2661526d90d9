#include "platform/thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

namespace platform {
namespace {

// The desktop's default thread stack. The C library's 8 MiB default overflows its cache of
// freed stacks after five threads, so a busy accept loop paid a map, an unmap and a TLB
// shootdown on every connection; 1 MiB stacks are reused from that cache.
constexpr size_t kStackBytes = 1024 * 1024;

// A thread whose work is done waits this long for the next work before it ends, and at most
// this many wait: a busy accept loop hands connections to waiting threads instead of paying a
// thread creation and teardown for each.
constexpr auto kIdleWait = std::chrono::seconds(10);
constexpr size_t kMostIdle = 64;

struct Work {
  ThreadProc proc;
  void* argument;
};

struct IdleThreads {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Work> queued;  // never longer than idle: each item has a waiting thread
  size_t idle = 0;
};

// Never destroyed: waiting threads may still use it while the process ends.
IdleThreads& Idle() {
  static IdleThreads* const idle = new IdleThreads;
  return *idle;
}

void* Worker(void* p) {
  Work work = *static_cast<Work*>(p);
  delete static_cast<Work*>(p);
  IdleThreads& idle = Idle();
  for (;;) {
    work.proc(work.argument);
    std::unique_lock guard(idle.lock);
    if (idle.idle >= kMostIdle) return nullptr;
    ++idle.idle;
    const bool more = idle.arrived.wait_for(guard, kIdleWait, [&] { return !idle.queued.empty(); });
    --idle.idle;
    if (!more) return nullptr;
    work = idle.queued.front();
    idle.queued.pop_front();
  }
}

bool HandToIdleThread(ThreadProc proc, void* argument) {
  IdleThreads& idle = Idle();
  std::lock_guard guard(idle.lock);
  if (idle.idle <= idle.queued.size()) return false;
  idle.queued.push_back(Work{proc, argument});
  idle.arrived.notify_one();
  return true;
}

}  // namespace

bool StartDetachedThread(ThreadProc proc, void* argument) {
  if (HandToIdleThread(proc, argument)) return true;
  auto* work = new (std::nothrow) Work{proc, argument};
  if (work == nullptr) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t id;
  const int rc = pthread_create(&id, &attr, Worker, work);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete work;
    return false;
  }
  return true;
}

}  // namespace platform
