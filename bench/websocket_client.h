#pragma once
// The bytes a page's WebSocket client sends for one request (RFC 6455), and reading the
// server's frames back from a byte buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillgate/requests/test_client.h"

namespace bench {

// The key of the example in RFC 6455 section 1.3 and the accept value it yields.
inline constexpr char kClientKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
inline constexpr char kAcceptValue[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// An opening request with the headers a desktop browser sends for a page opened from disk.
std::string OpeningRequest(std::uint16_t port);

// Client frames are made by ClientFrame of the service's test client.
// The client's close frame with status 1000.
std::string ClientCloseFrame();

struct ServerFrame {
  std::uint8_t opcode = 0;
  std::string payload;
  std::size_t length = 0;  // bytes of the frame in the buffer
};

// The unmasked frame at the start of bytes; none while it is incomplete.
std::optional<ServerFrame> ParseServerFrame(std::string_view bytes);

// The length of a whole masked client frame at the start of bytes; none while incomplete.
std::optional<std::size_t> ClientFrameLength(std::string_view bytes);

// A request text in the service's tagged format.
std::string RequestText(std::string_view method, std::initializer_list<std::string_view> params);

}  // namespace bench
