/*
 * Hands out non-zero numbers for connections and maps them back, all under one mutex. Find and
 * Remove return shared pointers, so a device stays alive for a caller still using it after Remove
 * has taken it out of the table.
 */
#include "reader/library/handle_table.h"

namespace reader {

uint32_t HandleTable::Add(std::unique_ptr<Connection> connection) {
  auto device = std::make_shared<OpenDevice>();
  device->connection = std::move(connection);
  std::lock_guard<std::mutex> guard(mutex_);
  while (next_ == 0 || devices_.count(next_) != 0) ++next_;
  uint32_t handle = next_++;
  devices_.emplace(handle, std::move(device));
  return handle;
}

std::shared_ptr<OpenDevice> HandleTable::Find(uint32_t handle) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : it->second;
}

std::shared_ptr<OpenDevice> HandleTable::Remove(uint32_t handle) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = devices_.find(handle);
  if (it == devices_.end()) return nullptr;
  auto device = std::move(it->second);
  devices_.erase(it);
  return device;
}

}  // namespace reader
