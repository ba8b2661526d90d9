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

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The setting; else the driver beside the object this code is in (the library, or a program's
// ../lib); else the bare name for the search path. Looked up here rather than left to the
// loader, which does not always search the caller's run path (sanitizer runtimes wrap dlopen).
std::string DriverFile() {
  const char* setting = std::getenv("EBLPKIAPI_DRIVER");
  if (setting != nullptr && *setting != '\0') return setting;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&IsFile), &self) != 0 && self.dli_fname != nullptr) {
    std::string dir = self.dli_fname;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    for (const std::string& candidate : {dir + "/" + kDefaultDriver, dir + "/../lib/" + kDefaultDriver})
      if (IsFile(candidate)) return candidate;
  }
  return kDefaultDriver;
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
