/*
 * Locates where a client frame ends: ReadFrameHeader steps a ByteReader over the two fixed bytes,
 * any extended length and any masking key, and records how far it got as headerLength, to which
 * FrameLength adds the payload length.
 */
#include "quillgate/requests/frame_header.h"

#include <limits>

#include "quillgate/requests/byte_reader.h"

std::uint64_t FrameHeader::FrameLength() const {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return payloadLength > max - headerLength ? max : headerLength + payloadLength;
}

std::optional<FrameHeader> ReadFrameHeader(const unsigned char* data, size_t count) {
  ByteReader reader(data, count);
  const auto first = reader.u8();
  const auto second = reader.u8();
  if (!first || !second) return std::nullopt;
  FrameHeader header;
  header.final = (*first & 0x80) != 0;
  header.opcode = *first & 0x0F;
  header.masked = (*second & 0x80) != 0;
  const unsigned lengthCode = *second & 0x7F;
  std::optional<std::uint64_t> length = lengthCode;
  // Example: a second byte of 0xFE is masked with code 126, so headerLength is 2 + 2 + 4 = 8.
  if (lengthCode == 126) length = reader.be(2);
  if (lengthCode == 127) length = reader.be(8);
  if (!length) return std::nullopt;
  header.payloadLength = *length;
  if (header.masked && reader.take(4) == nullptr) return std::nullopt;
  header.headerLength = reader.position();
  return header;
}
