/*
 * Opens the driver library once per process and caches its function set in a function-local
 * static. The file argument matters only on the first call; later calls return the same table
 * whatever they pass.
 */
#include "bench/loaded_driver.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

const FUNCTION_SET& Driver(const char* file) {
  static const FUNCTION_SET functions = [file] {
    FUNCTION_SET set{};
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    using GetFunctionSet = uint32_t (*)(FUNCTION_SET*);
    const auto get =
        handle != nullptr ? reinterpret_cast<GetFunctionSet>(dlsym(handle, "get_ostrelFunctionSet")) : nullptr;
    if (get == nullptr || get(&set) != 0) {
      const char* why = dlerror();
      std::fprintf(stderr, "bench: cannot open the driver %s: %s\n", file, why != nullptr ? why : "no function set");
      std::exit(1);
    }
    return set;
  }();
  return functions;
}

}  // namespace bench
