#pragma once
// Device handles: small non-zero numbers for open connections, never reused while the table
// still knows the number.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "reader/library/backend.h"

namespace reader {

// A connection and the lock that keeps one QXTransmit's exchanges together within the process.
struct OpenDevice {
  std::unique_ptr<Connection> connection;
  std::mutex mutex;
};

class HandleTable {
 public:
  uint32_t Add(std::unique_ptr<Connection> connection);
  std::shared_ptr<OpenDevice> Find(uint32_t handle);
  std::shared_ptr<OpenDevice> Remove(uint32_t handle);

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<OpenDevice>> devices_;
  uint32_t next_ = 1;
};

}  // namespace reader
