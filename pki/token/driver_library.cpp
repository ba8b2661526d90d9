#include "pki/token/driver_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "pki/core/result_codes.h"

namespace pki {
namespace {

constexpr char kDefaultDriver[] = "libostrelIC.so";

std::string DriverFile() {
  const char* setting = std::getenv("EBLPKIAPI_DRIVER");
  return setting != nullptr && *setting != '\0' ? setting : kDefaultDriver;
}

bool AllSlotsFilled(const FUNCTION_SET& functions) {
  // The slots are function pointers of one size, in a struct with no padding.
  const auto* slots = reinterpret_cast<void (*const*)()>(&functions);
  for (size_t i = 0; i < sizeof(FUNCTION_SET) / sizeof(void (*)()); ++i)
    if (slots[i] == nullptr) return false;
  return true;
}

// Missing: no such file. Otherwise the file is there but cannot be loaded (not a library, or a
// library it needs, such as the reader library, is missing). A bare name is looked for on the
// search path, so only the loader's message can tell which file it did not find.
int32_t OpenFailure(const std::string& file, const char* message) {
  if (file.find('/') != std::string::npos) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? kDriverLoad : kDriverMissing;
  }
  const std::string text = message != nullptr ? message : "";
  return text.rfind(file + ": cannot open shared object file", 0) == 0 ? kDriverMissing : kDriverLoad;
}

}  // namespace

DriverLoad LoadDriver() {
  static std::mutex mutex;
  static FUNCTION_SET functions;
  static bool loaded = false;
  const std::lock_guard<std::mutex> guard(mutex);
  if (loaded) return {0, &functions};

  const std::string file = DriverFile();
  // Kept open for the life of the process: the device lock and the entries live in it.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {OpenFailure(file, dlerror()), nullptr};
  using GetFunctionSet = uint32_t (*)(FUNCTION_SET*);
  const auto get = reinterpret_cast<GetFunctionSet>(dlsym(handle, "get_ostrelFunctionSet"));
  FUNCTION_SET filled{};
  if (get == nullptr || get(&filled) != 0 || !AllSlotsFilled(filled)) {
    dlclose(handle);
    return {kDriverFunctions, nullptr};
  }
  functions = filled;
  loaded = true;
  return {0, &functions};
}

}  // namespace pki
