/*
 * Gives every test in a process one shared opened driver, one reader name carrying the process id,
 * and the device-lock name built from that reader; a global test environment unlinks the lock's
 * shared-memory object after all tests end.
 */
#include "ostrelic/testing/loaded_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/named_mutex.h"

namespace ostrelic::test_support {
namespace {

class RemoveDeviceLock : public ::testing::Environment {
 public:
  void TearDown() override { shm_unlink(platform::NamedMutex::ObjectName(DeviceLockName()).c_str()); }
};

[[maybe_unused]] ::testing::Environment* const g_removeLock =
    ::testing::AddGlobalTestEnvironment(new RemoveDeviceLock);

}  // namespace

const LoadedDriver& Driver() {
  static const LoadedDriver driver = OpenDriverOrExit(OSTRELIC_LIBRARY);
  return driver;
}

const std::string& ConnectionReader() {
  // The process id puts test processes that run side by side on separate readers, and so on
  // separate locks.
  static const std::string name = "Test Reader " + std::to_string(getpid());
  return name;
}

const std::string& DeviceLockName() {
  static const std::string name = [] {
    std::string reader = ConnectionReader();
    std::replace(reader.begin(), reader.end(), ' ', '_');
    return "01D7B8E7-ED54-520f-6135-BAB179AE0A3A" + reader;
  }();
  return name;
}

}  // namespace ostrelic::test_support
