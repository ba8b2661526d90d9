#pragma once
// The vpcd wire format: every message is a two-byte big-endian length and that many bytes. A
// one-byte message from vpcd is a control code, anything longer a command APDU.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vpcd {

using Bytes = std::vector<uint8_t>;

enum class Control : uint8_t { kPowerOff = 0x00, kPowerOn = 0x01, kReset = 0x02, kGetAtr = 0x04 };

// Takes one whole message off the front of buffer; nullopt while more bytes are needed.
std::optional<Bytes> TakeMessage(Bytes& buffer);
// A message to send; nullopt when the payload does not fit a two-byte length.
std::optional<Bytes> Frame(const Bytes& payload);

}  // namespace vpcd
