#pragma once
// The driver's result codes turned into the library's (docs/pki.md, "Result codes").
#include <cstdint>

namespace pki {

int32_t FromDriver(uint32_t driverResult);
// A result after which the connection is no use any more.
bool ConnectionLost(int32_t result);

}  // namespace pki
