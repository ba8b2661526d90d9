/*
 * Holds the process's one device lock, a system-wide named mutex opened by the first Acquire from
 * the prefix plus that call's reader name and reused afterwards. The local mutex covers only
 * creating and reading the pointer, so one thread's long Wait never holds up another thread's
 * Release.
 */
#include "ostrelic/access/device_lock.h"

#include <atomic>
#include <string>

namespace ostrelic {
namespace {

std::atomic<std::chrono::milliseconds::rep> g_waitLimit{kDeviceLockWait.count()};

}  // namespace

CDeviceLock& CDeviceLock::Process() {
  // Never destroyed: the mutex handle stays open until the process ends.
  static CDeviceLock* const lock = new CDeviceLock;
  return *lock;
}

void CDeviceLock::Acquire(std::string_view readerName) {
  platform::NamedMutex* mutex;
  {
    const std::lock_guard<std::mutex> guard(creation_);
    // When Open returns null the pointer stays null, so the next Acquire tries again with its own
    // reader name.
    if (mutex_ == nullptr) mutex_ = platform::NamedMutex::Open(std::string(kDeviceLockPrefix).append(readerName));
    mutex = mutex_.get();
  }
  if (mutex != nullptr) mutex->Wait(std::chrono::milliseconds(g_waitLimit.load()));
}

void CDeviceLock::Release() {
  platform::NamedMutex* mutex;
  {
    const std::lock_guard<std::mutex> guard(creation_);
    mutex = mutex_.get();
  }
  if (mutex != nullptr) mutex->Release();
}

void CDeviceLock::SetWaitLimitForTesting(std::chrono::milliseconds limit) { g_waitLimit = limit.count(); }

}  // namespace ostrelic
