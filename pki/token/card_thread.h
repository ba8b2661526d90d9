#pragma once
// The one thread of the library's own on which every driver call is made. The driver's device
// lock belongs to the thread that connects, and callers' threads come and go (a service may
// use a new short-lived thread per request, and end a session from another thread than the one
// that opened it): with every connect and disconnect on this thread, the lock is always given
// back by its owner, and a caller's thread that ends leaves nothing behind.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace pki {

class CardThread {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on the thread after every task and whenever the time it last returned has come;
  // returns the next such time, or nullopt for none.
  using Housekeeping = std::function<std::optional<Clock::time_point>()>;

  explicit CardThread(Housekeeping housekeeping);
  CardThread(const CardThread&) = delete;
  CardThread& operator=(const CardThread&) = delete;

  // Runs `task` on the thread and returns when it is done. Tasks run one at a time, in order.
  void Run(const std::function<void()>& task);

 private:
  struct Job {
    const std::function<void()>* task;
    bool done = false;
  };

  [[noreturn]] void Loop();

  Housekeeping housekeeping_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job*> queue_;
};

}  // namespace pki
