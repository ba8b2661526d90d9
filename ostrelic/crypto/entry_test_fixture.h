#pragma once
// The crypto entries of libostrelIC.so against the scripted reader: every test starts with an
// empty script and ends with every expected command sent and no other.
#include <gtest/gtest.h>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/crypto/test_bytes.h"
#include "ostrelic/testing/loaded_driver.h"
#include "reader/scripted/script.h"

namespace ostrelic::test_support {

// A short command with data: CLA INS P1 P2, Lc, data.
inline Bytes Apdu(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data) {
  return Concat({{cla, ins, p1, p2, static_cast<uint8_t>(data.size())}, data});
}

// Caller memory for a DATA_BUFFER: `room` bytes preset to kUnwritten, so a write past what the
// driver may fill shows.
struct Buffer {
  explicit Buffer(const Bytes& content) : bytes(content), record{static_cast<uint32_t>(content.size()), bytes.data()} {}
  Buffer(std::size_t room, uint32_t ulLen) : bytes(room, kUnwritten), record{ulLen, bytes.data()} {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Bytes Written() const { return Bytes(bytes.begin(), bytes.begin() + record.ulLen); }
  Bytes bytes;
  DATA_BUFFER record;
};

class CryptoEntries : public ScriptedCardTest {
 protected:
  const FUNCTION_SET& f = Driver().functions;
};

}  // namespace ostrelic::test_support
