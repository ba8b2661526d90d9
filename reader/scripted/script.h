/*
 * Wraps the scripted reader's C control calls in std::vector forms, so a test can queue expected
 * commands and then read back every command QXTransmit received.
 */
#pragma once
// Test-side conveniences over the scripted reader's C control interface.
#include <cstdint>
#include <vector>

#include "reader/scripted/scripted_reader.h"

namespace reader::script {

using Bytes = std::vector<uint8_t>;

// The size is cast to uint32_t without a check, so a vector above 4 GiB would pass a wrong length.
inline uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

inline void Expect(const Bytes& command, const Bytes& data, uint32_t status) {
  QXScriptExpect(command.data(), Size(command), data.data(), Size(data), status);
}

inline void ExpectFailure(const Bytes& command, uint32_t result) {
  QXScriptExpectFailure(command.data(), Size(command), result);
}

// Gets each command in two calls: a null buffer returns only its length, then a buffer of that
// size is filled.
inline std::vector<Bytes> Sent() {
  std::vector<Bytes> sent;
  for (uint32_t i = 0; i < QXScriptSentCount(); ++i) {
    Bytes command(QXScriptSent(i, nullptr, 0));
    QXScriptSent(i, command.data(), Size(command));
    sent.push_back(command);
  }
  return sent;
}

}  // namespace reader::script
