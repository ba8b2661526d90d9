#pragma once
// libostrelIC.so opened as a host opens it (dlopen, get_ostrelFunctionSet), kept open.
#include "ostrelic/include/ostrelIC.h"

namespace bench {

// Ends the program with a message when the driver cannot be opened.
const FUNCTION_SET& Driver(const char* file);

}  // namespace bench
