// The first bytes a connection receives after the handshake: the frame header reader that decides
// how long to wait, DecodeFrame, and the code-page conversion of the payload. Checks that the two
// readers agree on where a frame ends and that an answer frame reads back with its own length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "quillgate/requests/frame_header.h"
#include "quillgate/service/frame_codec.h"

#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<FrameHeader> header = ReadFrameHeader(data, size);
  const std::unique_ptr<char[]> payload = DecodeFrame(data, size);
  if (payload == nullptr) return 0;

  // A decoded frame is a whole, final, masked frame whose payload fits the decode buffer.
  FUZZ_CHECK(header.has_value());
  FUZZ_CHECK(header->final && header->masked);
  FUZZ_CHECK(header->payloadLength < kDecodedFrameSize);
  FUZZ_CHECK(header->FrameLength() <= size);
  const size_t length = static_cast<size_t>(header->payloadLength);
  const unsigned char* key = data + header->headerLength - 4;
  for (size_t i = 0; i < length; ++i)
    FUZZ_CHECK(static_cast<unsigned char>(payload[i]) == (data[header->headerLength + i] ^ key[i % 4]));
  for (size_t i = length; i < kDecodedFrameSize; ++i) FUZZ_CHECK(payload[i] == 0);

  // The payload as the connection thread reads it, and an answer frame made of that text.
  std::string local;
  Utf8ToAnsi(payload.get(), local);
  FUZZ_CHECK(local.find('\0') == std::string::npos);
  std::string utf8;
  AnsiToUtf8(local.c_str(), utf8);
  const size_t capacity = utf8.size() + kFrameOverhead;
  auto frame = std::make_unique<unsigned char[]>(capacity);
  size_t frameLength = 0;
  FUZZ_CHECK(EncodeFrame(local.c_str(), frame.get(), capacity, &frameLength) == 0);
  FUZZ_CHECK(frameLength + 1 <= capacity && frame[frameLength] == 0);
  const std::optional<FrameHeader> answer = ReadFrameHeader(frame.get(), frameLength);
  FUZZ_CHECK(answer.has_value() && answer->final && !answer->masked && answer->opcode == 1);
  FUZZ_CHECK(answer->payloadLength == utf8.size() && answer->FrameLength() == frameLength);
  FUZZ_CHECK(std::memcmp(frame.get() + answer->headerLength, utf8.data(), utf8.size()) == 0);
  // No room for the zero byte after the payload: refused, nothing written.
  frame[0] = 0xEE;
  size_t unused = 0;
  FUZZ_CHECK(EncodeFrame(local.c_str(), frame.get(), frameLength, &unused) == -1);
  FUZZ_CHECK(frame[0] == 0xEE && unused == 0);
  return 0;
}
