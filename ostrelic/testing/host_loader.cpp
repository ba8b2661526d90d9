/*
 * Opens the driver with dlopen, binding every symbol at once and keeping them local, then has its
 * get_ostrelFunctionSet entry fill a FUNCTION_SET; any failure prints why and exits with status 1.
 */
#include "ostrelic/testing/host_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace ostrelic::test_support {

LoadedDriver OpenDriverOrExit(const char* file) {
  LoadedDriver loaded{dlopen(file, RTLD_NOW | RTLD_LOCAL), {}};
  if (loaded.handle == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", file, dlerror());
    std::exit(1);
  }
  using GetFunctionSet = uint32_t (*)(FUNCTION_SET*);
  const auto get = reinterpret_cast<GetFunctionSet>(dlsym(loaded.handle, "get_ostrelFunctionSet"));
  if (get == nullptr || get(&loaded.functions) != 0) {
    std::fprintf(stderr, "%s gives no function set\n", file);
    std::exit(1);
  }
  return loaded;
}

}  // namespace ostrelic::test_support
