#pragma once
// The header of a client frame (RFC 6455 section 5.2), read only to know where a frame ends:
// the frame's content is decoded by DecodeFrame.
#include <cstddef>
#include <cstdint>
#include <optional>

struct FrameHeader {
  bool final = false;
  bool masked = false;
  std::uint8_t opcode = 0;
  size_t headerLength = 0;  // including the masking key
  std::uint64_t payloadLength = 0;

  // Header and payload; saturates instead of wrapping for absurd 64-bit lengths.
  std::uint64_t FrameLength() const;
};

inline constexpr std::uint8_t kOpcodeClose = 0x8;

// Null while the bytes do not yet hold the whole header.
std::optional<FrameHeader> ReadFrameHeader(const unsigned char* data, size_t count);
