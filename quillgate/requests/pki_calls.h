#pragma once
// Variable-length data from the PKI library: a length query, then a second call into a
// zero-filled buffer. What the library reports is never trusted past the buffer it was given.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "pki/eblpkiapi.h"

// A reported length beyond this is not allocated: the step fails with "memory error".
inline constexpr std::uint32_t kMaxPkiDataLength = 64u * 1024 * 1024;
inline constexpr std::int32_t kPkiMemoryError = 0x0A00000E;

struct PkiBytes {
  std::int32_t result = 0;
  // The data up to the length the second call reported, within its buffer; also filled when
  // the second call fails, with whatever it left.
  std::string bytes;
};

// call(data) makes the library call with data as its buffer (null and 0 for the query).
// The second call's buffer is the reported length plus extra bytes.
PkiBytes FetchPkiData(const std::function<std::int32_t(PkiData&)>& call, std::uint32_t extra);

// A text result: the bytes up to the first zero byte.
std::string TextUpToZero(std::string_view bytes);

// Byte views of texts for the library's calls.
inline const std::uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}
inline std::uint32_t Length(std::string_view text) { return static_cast<std::uint32_t>(text.size()); }

// The label under which the key keeps the signing certificate.
inline constexpr char kCertificateLabel[] = "LAB_USERCERT_SIG";
// The serial-number buffer the library writes into.
inline constexpr size_t kSerialBufferSize = 128;
// The text the library left in a serial-number buffer: at most 127 bytes, to its first zero.
inline std::string SerialText(const char (&buffer)[kSerialBufferSize]) {
  return std::string(buffer, strnlen(buffer, kSerialBufferSize - 1));
}
