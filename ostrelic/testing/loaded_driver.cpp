#include "ostrelic/testing/loaded_driver.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
  static const LoadedDriver driver = [] {
    LoadedDriver loaded{dlopen(OSTRELIC_LIBRARY, RTLD_NOW | RTLD_LOCAL), {}};
    if (loaded.handle == nullptr) {
      std::fprintf(stderr, "cannot open %s: %s\n", OSTRELIC_LIBRARY, dlerror());
      std::abort();
    }
    using GetFunctionSet = uint32_t (*)(FUNCTION_SET*);
    const auto get = reinterpret_cast<GetFunctionSet>(dlsym(loaded.handle, "get_ostrelFunctionSet"));
    if (get == nullptr || get(&loaded.functions) != 0) std::abort();
    return loaded;
  }();
  return driver;
}

const std::string& ConnectionReader() {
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
