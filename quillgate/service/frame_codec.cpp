/*
 * Decodes masked client WebSocket frames into fixed-size, zero-filled buffers. It also encodes
 * local code page text as unmasked server text frames, converting through UTF-16 between the local
 * code page and UTF-8. DecodeFrame reads only the first frame and ignores the opcode. EncodeFrame
 * always writes first byte 0x81 and a zero byte after the payload.
 */
#include "quillgate/service/frame_codec.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

std::unique_ptr<char[]> DecodeFrame(const unsigned char* data, size_t count) {
  if (data == nullptr || count < 2) return nullptr;
  if ((data[0] & 0x80) == 0 || (data[1] & 0x80) == 0) return nullptr;
  const unsigned lengthCode = data[1] & 0x7F;
  std::uint64_t length = lengthCode;
  size_t keyAt = 2;
  if (lengthCode == 126) {
    if (count < 4) return nullptr;
    length = static_cast<std::uint64_t>(data[2]) << 8 | data[3];
    keyAt = 4;
  } else if (lengthCode == 127) {
    if (count < 10) return nullptr;
    length = 0;
    for (size_t i = 2; i < 10; ++i) length = length << 8 | data[i];
    keyAt = 10;
  }
  const size_t payloadAt = keyAt + 4;
  // The payload must fit in the received bytes and leave at least one zero byte at the end of the
  // 8192-byte buffer, so 8191 is the longest accepted. Comparing length with count - payloadAt
  // cannot overflow even for huge 64-bit lengths.
  if (count < payloadAt || length > count - payloadAt || length >= kDecodedFrameSize) return nullptr;

  auto payload = std::make_unique<char[]>(kDecodedFrameSize);  // zero-filled
  const unsigned char* key = data + keyAt;
  for (size_t i = 0; i < length; ++i)
    payload[i] = static_cast<char>(data[payloadAt + i] ^ key[i % 4]);
  return payload;
}

int EncodeFrame(const char* ansiText, unsigned char* buffer, size_t capacity, size_t* frameLength) {
  std::string utf8;
  AnsiToUtf8(ansiText, utf8);
  const std::uint64_t n = utf8.size();
  // The header size follows the UTF-8 length, not the input length: up to 125 bytes take 2, 126 to
  // 65535 take 4, more take 10.
  const size_t header = n < 126 ? 2 : n <= 0xFFFF ? 4 : 10;
  // The check comes before any write, so a short buffer is left untouched; capacity must also hold
  // the zero byte after the payload.
  if (buffer == nullptr || capacity < header + utf8.size() + 1) return -1;

  buffer[0] = 0x81;
  if (header == 2) {
    buffer[1] = static_cast<unsigned char>(n);
  } else if (header == 4) {
    buffer[1] = 126;
    buffer[2] = static_cast<unsigned char>(n >> 8);
    buffer[3] = static_cast<unsigned char>(n);
  } else {
    buffer[1] = 127;
    for (size_t i = 0; i < 8; ++i) buffer[2 + i] = static_cast<unsigned char>(n >> (8 * (7 - i)));
  }
  std::memcpy(buffer + header, utf8.data(), utf8.size());
  buffer[header + utf8.size()] = 0;
  if (frameLength != nullptr) *frameLength = header + utf8.size();
  return 0;
}

void AnsiToUtf8(const char* ansiText, std::string& utf8Out) {
  utf8Out.clear();
  if (ansiText == nullptr) return;
  utf8Out = platform::Utf16ToUtf8(platform::LocalToUtf16(ansiText));
}

void Utf8ToAnsi(const char* utf8Text, std::string& ansiOut) {
  ansiOut.clear();
  if (utf8Text == nullptr) return;
  ansiOut = platform::Utf16ToLocal(platform::Utf8ToUtf16(utf8Text));
}
