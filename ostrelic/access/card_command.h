#pragma once
// The command step: every card operation is a run of these, each built on the method's stack,
//
//   CardCommand command("GetFreeSize", 0x80, 0xCA, 0x00, 0x02);   // label, CLA INS P1 P2
//   command.ExpectLength(2);                                       // Le, or Append(...) for Lc data
//   if (const uint32_t rc = command.Exchange(hDevice)) return rc;  // first failure ends the method
//   const uint16_t size = command.Response().Be16(0);              // bounds-checked answer
//
// Exchange opens the CApduTrace scope, sends through QXTransmit and maps the outcome: 0 for 90 00,
// kResultTransmit when the reader fails (its own code stays in ReaderResult()), otherwise the
// status word through the given map: StatusToResult, or RefusedWith<code> for an operation that
// names its own code. A command without data sends CLA INS P1 P2 00 (Lc 00).
//
// No heap: 253 command bytes (5 header, at most 248 data) and a zero-filled 500-byte response.
// The response is clamped to what fits the buffer and, when Le was given, to Le, so whatever a
// card or reader answers, a method never reads or copies more than the command asked for.
#include <cstddef>
#include <cstdint>

#include "ostrelic/access/status_to_result.h"
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

using StatusMap = uint32_t (*)(uint32_t status);

// A status map for commands whose refusal has one code whatever the status word.
template <uint32_t Code>
uint32_t RefusedWith(uint32_t /*status*/) {
  return Code;
}

// The data of a card's answer. Bytes past its end read as 0, as in the zero-filled buffer.
class CardResponse {
 public:
  CardResponse(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  uint8_t Byte(std::size_t offset) const { return offset < size_ ? data_[offset] : 0; }
  uint16_t Be16(std::size_t offset) const;
  // Copies at most `capacity` bytes to `out`; the number copied.
  std::size_t CopyTo(uint8_t* out, std::size_t capacity) const;

 private:
  const uint8_t* data_;
  std::size_t size_;
};

class CardCommand {
 public:
  static constexpr std::size_t kCommandBufferSize = 253;
  static constexpr std::size_t kMaxDataLength = kCommandBufferSize - 5;
  static constexpr std::size_t kResponseBufferSize = 500;

  // `label` names the command in the trace; null for a command that is not traced.
  CardCommand(const char* label, uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2);
  CardCommand(const CardCommand&) = delete;
  CardCommand& operator=(const CardCommand&) = delete;
  // Wipes both buffers: commands and answers carry PIN digests and keys.
  ~CardCommand();

  // Asks for `le` response bytes (0 stands for 256). Not combined with data.
  CardCommand& ExpectLength(uint8_t le);
  // Appends command data and counts it in Lc. More than kMaxDataLength bytes, or data after
  // ExpectLength, make Exchange refuse with kResultWrongLength before sending anything.
  CardCommand& Append(const uint8_t* data, std::size_t length);
  CardCommand& Append(uint8_t byte) { return Append(&byte, 1); }
  CardCommand& AppendBe16(uint16_t value);

  uint32_t Exchange(DEVHANDLE hDevice, StatusMap refused = StatusToResult);

  uint32_t Status() const { return status_; }
  uint32_t ReaderResult() const { return readerResult_; }
  CardResponse Response() const { return CardResponse(response_, responseLength_); }
  const uint8_t* Bytes() const { return command_; }
  uint32_t Length() const { return length_; }

 private:
  const char* label_;
  uint8_t command_[kCommandBufferSize] = {};
  uint32_t length_ = 5;
  std::size_t expected_ = kResponseBufferSize;
  bool hasLe_ = false;
  bool malformed_ = false;
  uint8_t response_[kResponseBufferSize] = {};
  uint32_t responseLength_ = 0;
  uint32_t status_ = kStatusSuccess;
  uint32_t readerResult_ = 0;
};

}  // namespace ostrelic
