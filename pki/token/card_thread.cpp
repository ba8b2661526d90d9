#include "pki/token/card_thread.h"

#include <thread>

namespace pki {

CardThread::CardThread(Housekeeping housekeeping) : housekeeping_(std::move(housekeeping)) {
  // Lives as long as the process: the object that owns it is never destroyed.
  std::thread([this] { Loop(); }).detach();
}

void CardThread::Run(const std::function<void()>& task) {
  Job job{&task};
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.push_back(&job);
  wake_.notify_one();
  finished_.wait(lock, [&] { return job.done; });
}

void CardThread::Loop() {
  std::optional<Clock::time_point> due;
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return !queue_.empty(); };
    if (due) {
      wake_.wait_until(lock, *due, ready);
    } else {
      wake_.wait(lock, ready);
    }
    if (queue_.empty()) {
      lock.unlock();
      due = housekeeping_();
      continue;
    }
    Job* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      (*job->task)();
    } catch (...) {
      // The task's caller finds the result it preset (a failure); the thread goes on.
    }
    due = housekeeping_();
    lock.lock();
    job->done = true;
    finished_.notify_all();
  }
}

}  // namespace pki
