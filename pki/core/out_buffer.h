#pragma once
// Hands variable-length results to callers. A call without buffer (null, or capacity 0) is a
// length query: result 0 and the needed length. A buffer that is too small gets nothing and the
// result kBufferTooSmall, with the needed length reported all the same. A text is followed by a
// zero byte when the buffer has room for one; the reported length never counts it.
#include <cstdint>

#include "pki/core/bytes.h"
#include "pki/eblpkiapi.h"

namespace pki {

enum class Terminate { kNo, kWhenRoom };

int32_t Deliver(ByteView data, uint8_t* buffer, uint32_t* length, Terminate terminate = Terminate::kNo);
int32_t Deliver(ByteView data, PkiData* out, Terminate terminate = Terminate::kNo);

}  // namespace pki
