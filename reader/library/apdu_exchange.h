#pragma once
// One QXTransmit: the command goes out once, 6C xx is answered by sending it again with
// Le = xx (once), and 61 xx by GET RESPONSE until the card has said all or the caller's buffer
// is full, so the caller gets the complete answer and the final status word.
#include <cstdint>
#include <functional>
#include <vector>

namespace reader {

using Bytes = std::vector<uint8_t>;

// One raw exchange: the command bytes out, the card's data followed by SW1 SW2 back; returns 0
// or a QX_* failure.
using RawExchange = std::function<uint32_t(const Bytes& command, Bytes* answer)>;

struct ExchangeResult {
  uint32_t result = 0;  // 0 or a QX_* failure
  Bytes data;
  uint16_t status = 0;
};

// capacity: the most data bytes the caller takes.
ExchangeResult ExchangeApdu(const RawExchange& send, const Bytes& command, std::size_t capacity);

// The same command with its Le set to le (1..256): a case-1 or case-3 command gets one appended.
Bytes WithLe(const Bytes& command, std::size_t le);

}  // namespace reader
