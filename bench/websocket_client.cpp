/*
 * Builds and reads the WebSocket bytes used by the benchmarks. It provides a fixed opening
 * request, the client close frame, and the tagged request text carried in a frame. It also parses
 * server frames and measures client frames from a buffer through the service's frame header
 * reader.
 */
#include "bench/websocket_client.h"

#include "quillgate/requests/frame_header.h"

namespace bench {

std::string OpeningRequest(std::uint16_t port) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  // The key is fixed, so every connection to a port sends identical opening bytes and expects the
  // accept value kAcceptValue.
  return "GET / HTTP/1.1\r\n"
         "Host: " + host + "\r\n"
         "Connection: Upgrade\r\n"
         "Pragma: no-cache\r\n"
         "Cache-Control: no-cache\r\n"
         "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36\r\n"
         "Upgrade: websocket\r\n"
         "Origin: null\r\n"
         "Sec-WebSocket-Version: 13\r\n"
         "Accept-Encoding: gzip, deflate, br\r\n"
         "Accept-Language: zh-CN,zh;q=0.9\r\n"
         "Sec-WebSocket-Key: " + std::string(kClientKey) + "\r\n"
         "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";
}

std::string ClientCloseFrame() { return ::ClientFrame("\x03\xE8", 0x88); }

namespace {

std::optional<FrameHeader> Header(std::string_view bytes) {
  return ReadFrameHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

std::optional<ServerFrame> ParseServerFrame(std::string_view bytes) {
  const auto h = Header(bytes);
  // A frame is returned only when its full length is in the buffer; callers keep appending bytes
  // and retry.
  if (!h || h->FrameLength() > bytes.size()) return std::nullopt;
  ServerFrame frame;
  frame.opcode = h->opcode;
  frame.payload.assign(bytes.substr(h->headerLength, h->payloadLength));
  // length lets the caller erase exactly this frame and keep whatever follows it.
  frame.length = h->FrameLength();
  return frame;
}

std::optional<std::size_t> ClientFrameLength(std::string_view bytes) {
  const auto h = Header(bytes);
  if (!h || h->FrameLength() > bytes.size()) return std::nullopt;
  return h->FrameLength();
}

std::string RequestText(std::string_view method, std::initializer_list<std::string_view> params) {
  // For example, RequestText("M", {"a"}) gives
  // <ocxMethod>M</ocxMethod><paraNum>1</paraNum><para1>a</para1>. Parameters are inserted as they
  // are, without escaping.
  std::string text = "<ocxMethod>" + std::string(method) + "</ocxMethod><paraNum>" + std::to_string(params.size()) +
                     "</paraNum>";
  int i = 1;
  for (std::string_view p : params) {
    const std::string tag = "para" + std::to_string(i++);
    text += "<" + tag + ">" + std::string(p) + "</" + tag + ">";
  }
  return text;
}

}  // namespace bench
