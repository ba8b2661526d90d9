/*
 * FetchPkiData makes the same library call twice: first with a null buffer to learn the length,
 * then into a zero-filled buffer of that length plus extra.
 */
#include "quillgate/requests/pki_calls.h"

#include <algorithm>

PkiBytes FetchPkiData(const std::function<std::int32_t(PkiData&)>& call, std::uint32_t extra) {
  PkiData query{0, nullptr};
  PkiBytes out;
  out.result = call(query);
  if (out.result != 0) return out;
  if (query.ulLen > kMaxPkiDataLength) {
    out.result = kPkiMemoryError;
    return out;
  }
  const std::uint32_t capacity = query.ulLen + extra;
  out.bytes.assign(capacity, '\0');
  PkiData data{capacity, reinterpret_cast<std::uint8_t*>(out.bytes.data())};
  out.result = call(data);
  // A reported length that runs past the buffer is clamped to it.
  out.bytes.resize(std::min(data.ulLen, capacity));
  return out;
}

std::string TextUpToZero(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}
