#pragma once
// The card driver as the library meets it: a file opened at run time, its 50 entries taken from
// get_ostrelFunctionSet and nothing else used. The file is EBLPKIAPI_DRIVER when that is set,
// else libostrelIC.so beside this library (for a program: in its ../lib), else libostrelIC.so
// from the library search path.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace pki {

struct DriverLoad {
  int32_t result = 0;                     // 0, or kDriverMissing, kDriverLoad, kDriverFunctions
  const FUNCTION_SET* functions = nullptr;  // every slot filled when result is 0
};

// Opened once and kept; a failed attempt is repeated by the next call, so a driver that is
// installed later is found without a restart.
DriverLoad LoadDriver();

}  // namespace pki
