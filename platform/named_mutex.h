#pragma once
// A system-wide named mutex with the desktop system's semantics: shared by every process that
// opens the same name, recursive per thread, waited for with a time limit, handed to the next
// waiter at once when its owner dies ("abandoned"), and unaffected by a release from a thread
// that does not own it. Built on a robust, recursive, process-shared pthread mutex that lives in
// POSIX shared memory owned by the current user.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
 public:
  enum class WaitResult { kAcquired, kAbandoned, kTimeout, kFailed };

  // Opens the mutex called `name`, creating it when no process has it yet; nullptr when that is
  // impossible (no shared memory, or an object of that name that another user owns).
  static std::unique_ptr<NamedMutex> Open(std::string_view name);

  // The shared-memory object behind `name`: a leading '/', and every character such a name
  // cannot hold ('/', control characters) replaced by '_'.
  static std::string ObjectName(std::string_view name);

  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // kAcquired and kAbandoned leave the calling thread owning the mutex (once more if it already
  // did); kAbandoned means the previous owner ended without releasing it.
  WaitResult Wait(std::chrono::milliseconds timeout);

  // Gives up one level of ownership; false, with no effect, when the calling thread is no owner.
  bool Release();

  struct Shared;  // the mapped shared-memory layout, opaque here

 private:
  explicit NamedMutex(Shared* shared) : shared_(shared) {}

  Shared* shared_;
};

}  // namespace platform
