#pragma once
// Nothing thrown crosses the C interface: memory exhaustion becomes "memory error", anything
// else "unexpected error".
#include <new>

#include "pki/core/result_codes.h"

namespace pki {

template <typename Body>
int32_t AtCBoundary(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kBufferTooSmall;
  } catch (...) {
    return kUnexpected;
  }
}

}  // namespace pki
