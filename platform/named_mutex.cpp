/*
 * Backs each named mutex with a small POSIX shared-memory object holding a robust, recursive,
 * process-shared pthread mutex and a ready marker. Open maps the object under an exclusive flock,
 * so one opener at a time checks the marker and sets up the mutex; later handles only map it. Wait
 * turns a relative timeout into an absolute realtime deadline for pthread_mutex_timedlock. It
 * reports a dead owner as abandoned after marking the mutex consistent. The destructor only unmaps
 * this handle's view.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace platform {

struct NamedMutex::Shared {
  pthread_mutex_t mutex;
  uint32_t ready;  // kReady once `mutex` has been initialised
};

namespace {

constexpr uint32_t kReady = 0x4E4D5458;
constexpr long kNanosPerSecond = 1000000000L;

bool InitialiseMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                  pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

// Called under the object's file lock, which the kernel drops if a creator dies halfway, so the
// next opener finds `ready` unset and finishes the set-up.
NamedMutex::Shared* MapAndInitialise(int fd) {
  struct stat st {};
  // An object that another user made could hold anything; only our own is trusted.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) return nullptr;
  // Grows a new, empty object to hold Shared; a larger existing object, such as the test's
  // 4096-byte one, is left as it is.
  if (st.st_size < static_cast<off_t>(sizeof(NamedMutex::Shared)) &&
      ftruncate(fd, sizeof(NamedMutex::Shared)) != 0) {
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(NamedMutex::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* shared = static_cast<NamedMutex::Shared*>(p);
  // The marker is written only after InitialiseMutex succeeds, so an opener that dies between the
  // two leaves the marker unset for the next one.
  if (shared->ready != kReady) {
    if (!InitialiseMutex(&shared->mutex)) {
      munmap(p, sizeof(NamedMutex::Shared));
      return nullptr;
    }
    shared->ready = kReady;
  }
  return shared;
}

}  // namespace

std::string NamedMutex::ObjectName(std::string_view name) {
  std::string object = "/";
  for (const char c : name) {
    const bool unfit = c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    object += unfit ? '_' : c;
  }
  return object;
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
  const std::string object = ObjectName(name);
  const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  Shared* shared = nullptr;
  if (flock(fd, LOCK_EX) == 0) {
    shared = MapAndInitialise(fd);
    flock(fd, LOCK_UN);
  }
  // The mapping outlives the descriptor, so the descriptor is closed on both the success and the
  // failure path.
  close(fd);
  if (shared == nullptr) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(shared));
}

NamedMutex::~NamedMutex() { munmap(shared_, sizeof(Shared)); }

NamedMutex::WaitResult NamedMutex::Wait(std::chrono::milliseconds timeout) {
  // timedlock rather than clocklock: every sanitizer runtime we build with understands it.
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  // A zero or negative timeout gives a deadline of now, so timedlock tries once. Example: 1500 ms
  // from tv_nsec 600000000 adds 1 s and 500000000 ns; the 1100000000 ns sum carries into one more
  // second, leaving 100000000 ns.
  const long long ms = timeout.count() > 0 ? static_cast<long long>(timeout.count()) : 0;
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= kNanosPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNanosPerSecond;
  }
  int rc;
  do {
    rc = pthread_mutex_timedlock(&shared_->mutex, &deadline);
  } while (rc == EINTR);
  switch (rc) {
    case 0:
      return WaitResult::kAcquired;
    case EOWNERDEAD:
      // Without this, the next unlock would leave the mutex permanently unrecoverable. After it,
      // the caller owns the mutex just as after a normal lock.
      pthread_mutex_consistent(&shared_->mutex);
      return WaitResult::kAbandoned;
    case ETIMEDOUT:
      return WaitResult::kTimeout;
    default:
      return WaitResult::kFailed;
  }
}

bool NamedMutex::Release() { return pthread_mutex_unlock(&shared_->mutex) == 0; }

}  // namespace platform
