#pragma once
// The process's one device lock, held from a connection to its disconnection: a system-wide
// named mutex, made by the first connection from that call's reader name and then kept for the
// life of the process, so later connections, also to other readers, wait on the same mutex.
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/named_mutex.h"

namespace ostrelic {

inline constexpr char kDeviceLockPrefix[] = "01D7B8E7-ED54-520f-6135-BAB179AE0A3A";
inline constexpr std::chrono::milliseconds kDeviceLockWait{100000};

class CDeviceLock {
 public:
  static CDeviceLock& Process();

  // `readerName` has its spaces replaced already. Waits at most the wait limit; the outcome is
  // not examined, so after the limit the connection goes ahead, and without a lock when no mutex
  // could be made.
  void Acquire(std::string_view readerName);
  // No effect unless the calling thread owns the lock.
  void Release();

  static void SetWaitLimitForTesting(std::chrono::milliseconds limit);

 private:
  CDeviceLock() = default;

  std::mutex creation_;
  std::unique_ptr<platform::NamedMutex> mutex_;
};

}  // namespace ostrelic
