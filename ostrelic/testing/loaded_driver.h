#pragma once
// libostrelIC.so as a host program meets it: opened with dlopen, its entries taken from
// get_ostrelFunctionSet. Whichever libQXCommand.so the process already holds serves it.
#include <string>

#include "ostrelic/testing/host_loader.h"

namespace ostrelic::test_support {

// Opened once per process and kept open.
const LoadedDriver& Driver();

// The one reader that connection tests of this process use, since the first connection names
// the process's device lock; and that lock's name. The lock is removed when the tests end.
const std::string& ConnectionReader();
const std::string& DeviceLockName();

}  // namespace ostrelic::test_support
