#pragma once
// The PKI library's way of handing back variable-length data, held to its promise for one call:
// a length query, then a buffer one byte too small (refused, untouched, the length reported all
// the same; unless that is no byte at all, which makes another length query), then the exact buffer, then one with room for a text's zero byte. All guarded.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "pki/eblpkiapi.h"

#include "fuzz/check.h"
#include "fuzz/guarded_buffer.h"

inline constexpr int32_t kPkiBufferTooSmall = 0x0A00000E;

struct PkiResult {
  int32_t code = 0;
  std::string bytes;  // when the code is 0
};

// call(out) makes the library call with out as its PkiData; text: the data is a text that gets a
// zero byte after it where there is room.
inline PkiResult FetchPki(const std::function<int32_t(PkiData*)>& call, bool text) {
  PkiData query{0, nullptr};
  PkiResult result;
  result.code = call(&query);
  if (result.code != 0) return result;
  const uint32_t length = query.ulLen;

  if (length > 1) {  // capacity 0 would be a length query
    constexpr uint8_t kUntouched = 0x5C;
    GuardedBuffer small(length - 1);
    std::memset(small.data(), kUntouched, small.size());
    PkiData out{length - 1, small.data()};
    FUZZ_CHECK(call(&out) == kPkiBufferTooSmall);
    FUZZ_CHECK(out.ulLen == length);
    small.Check();
    for (size_t i = 0; i < small.size(); ++i) FUZZ_CHECK(small.data()[i] == kUntouched);
  }

  GuardedBuffer exact(length);
  PkiData out{length, exact.data()};
  FUZZ_CHECK(call(&out) == 0);
  FUZZ_CHECK(out.ulLen == length);
  exact.Check();
  result.bytes.assign(reinterpret_cast<const char*>(exact.data()), length);

  if (text) {
    GuardedBuffer roomy(length + 1);
    std::memset(roomy.data(), 0x5C, roomy.size());
    PkiData withZero{length + 1, roomy.data()};
    FUZZ_CHECK(call(&withZero) == 0);
    FUZZ_CHECK(withZero.ulLen == length && roomy.data()[length] == 0);
    roomy.Check();
  }
  return result;
}
