/*
 * Writes a result into a caller's buffer under the header's length-query rules. The PkiData form
 * unpacks the struct's pointer and length and then takes the same path.
 */
#include "pki/core/out_buffer.h"

#include <algorithm>
#include <limits>

#include "pki/core/result_codes.h"

namespace pki {

int32_t Deliver(ByteView data, uint8_t* buffer, uint32_t* length, Terminate terminate) {
  if (length == nullptr) return kInvalidArgument;
  // Longer data could not be reported in the 32-bit length, so the call fails before *length is
  // written.
  if (data.size() > std::numeric_limits<uint32_t>::max() - 1) return kBufferTooSmall;
  const uint32_t capacity = *length;
  *length = static_cast<uint32_t>(data.size());
  if (buffer == nullptr || capacity == 0) return kOk;
  if (capacity < data.size()) return kBufferTooSmall;
  std::copy(data.begin(), data.end(), buffer);
  if (terminate == Terminate::kWhenRoom && capacity > data.size()) buffer[data.size()] = 0;
  return kOk;
}

int32_t Deliver(ByteView data, PkiData* out, Terminate terminate) {
  if (out == nullptr) return kInvalidArgument;
  return Deliver(data, out->pData, &out->ulLen, terminate);
}

}  // namespace pki
