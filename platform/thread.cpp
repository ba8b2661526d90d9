#include "platform/thread.h"

#include <pthread.h>

#include <new>

namespace platform {
namespace {

// The desktop's default thread stack. The C library's 8 MiB default overflows its cache of
// freed stacks after five threads, so a busy accept loop paid a map, an unmap and a TLB
// shootdown on every connection; 1 MiB stacks are reused from that cache.
constexpr size_t kStackBytes = 1024 * 1024;

struct Start {
  ThreadProc proc;
  void* argument;
};

void* Trampoline(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  start.proc(start.argument);
  return nullptr;
}

}  // namespace

bool StartDetachedThread(ThreadProc proc, void* argument) {
  auto* start = new (std::nothrow) Start{proc, argument};
  if (start == nullptr) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t id;
  const int rc = pthread_create(&id, &attr, Trampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  return true;
}

}  // namespace platform
