#pragma once
// Card answers that land in caller memory: only whole answers of the size the operation yields
// are written, so no answer reaches past the room the caller was asked to provide.
#include <cstddef>
#include <cstdint>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {

// Copies the answer to `out` when it is exactly `size` bytes; otherwise kResultOtherRefusal and
// nothing written.
inline uint32_t TakeWholeAnswer(const CardResponse& answer, uint8_t* out, std::size_t size) {
  if (answer.Size() != size) return kResultOtherRefusal;
  answer.CopyTo(out, size);
  return kResultOk;
}

}  // namespace ostrelic
