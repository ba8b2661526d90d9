#pragma once
// libostrelIC.so opened as a host program opens it: dlopen, then its entries from
// get_ostrelFunctionSet. For the tests, fuzz targets and benchmarks; the PKI library has a
// loader of its own that reports its result codes.
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic::test_support {

struct LoadedDriver {
  void* handle;
  FUNCTION_SET functions;
};

// Opens file and keeps it open; ends the process with a message when it cannot be opened or
// gives no function set.
LoadedDriver OpenDriverOrExit(const char* file);

}  // namespace ostrelic::test_support
