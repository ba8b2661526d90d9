#pragma once
// Caller memory handed to an entry: the bytes the caller promises, then guard bytes that must
// come back untouched (sentinels, as OpenSC's unittests use them). Under AddressSanitizer the
// guard is poisoned as well, so a write past the end is caught where it happens.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "fuzz/check.h"

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 32;
  static constexpr uint8_t kSentinel = 0xA5;

  // `size` bytes holding `content` (zeros after it).
  explicit GuardedBuffer(size_t size, std::span<const uint8_t> content = {})
      : size_(size), storage_(std::make_unique<uint8_t[]>(size + kGuard)) {
    if (!content.empty()) std::memcpy(storage_.get(), content.data(), std::min(size, content.size()));
    std::memset(storage_.get() + size_, kSentinel, kGuard);
    ASAN_POISON_MEMORY_REGION(storage_.get() + size_, kGuard);
  }
  ~GuardedBuffer() { ASAN_UNPOISON_MEMORY_REGION(storage_.get() + size_, kGuard); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return storage_.get(); }
  size_t size() const { return size_; }
  // The storage as a record of the interface (new[] gives alignment for any of them).
  template <class Record>
  Record* as() {
    FUZZ_CHECK(size_ >= sizeof(Record));
    return reinterpret_cast<Record*>(storage_.get());
  }

  // The guard is as it was made.
  void Check() const {
    ASAN_UNPOISON_MEMORY_REGION(storage_.get() + size_, kGuard);
    for (size_t i = 0; i < kGuard; ++i) FUZZ_CHECK(storage_[size_ + i] == kSentinel);
    ASAN_POISON_MEMORY_REGION(storage_.get() + size_, kGuard);
  }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> storage_;
};
