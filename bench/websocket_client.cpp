#include "bench/websocket_client.h"

namespace bench {

std::string OpeningRequest(std::uint16_t port) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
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

std::string ClientFrame(std::string_view payload, std::uint8_t first) {
  std::string frame(1, static_cast<char>(first));
  const unsigned char key[4] = {0x37, 0xFA, 0x21, 0x3D};
  if (payload.size() < 126) {
    frame += static_cast<char>(0x80 | payload.size());
  } else if (payload.size() <= 0xFFFF) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) frame += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
  }
  frame.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ key[i % 4]);
  return frame;
}

std::string ClientCloseFrame() { return ClientFrame("\x03\xE8", 0x88); }

namespace {

struct Header {
  std::uint64_t payloadLength = 0;
  std::size_t headerLength = 0;
};

std::optional<Header> ReadHeader(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const bool masked = (byte(1) & 0x80) != 0;
  const unsigned code = byte(1) & 0x7F;
  Header h;
  std::size_t extra = code == 126 ? 2 : code == 127 ? 8 : 0;
  if (bytes.size() < 2 + extra) return std::nullopt;
  h.payloadLength = code;
  if (extra > 0) {
    h.payloadLength = 0;
    for (std::size_t i = 0; i < extra; ++i) h.payloadLength = h.payloadLength << 8 | byte(2 + i);
  }
  h.headerLength = 2 + extra + (masked ? 4 : 0);
  return h;
}

}  // namespace

std::optional<ServerFrame> ParseServerFrame(std::string_view bytes) {
  const auto h = ReadHeader(bytes);
  if (!h || bytes.size() - std::min(bytes.size(), h->headerLength) < h->payloadLength) return std::nullopt;
  ServerFrame frame;
  frame.opcode = static_cast<std::uint8_t>(bytes[0]) & 0x0F;
  frame.payload.assign(bytes.substr(h->headerLength, static_cast<std::size_t>(h->payloadLength)));
  frame.length = h->headerLength + static_cast<std::size_t>(h->payloadLength);
  return frame;
}

std::optional<std::size_t> ClientFrameLength(std::string_view bytes) {
  const auto h = ReadHeader(bytes);
  if (!h || bytes.size() < h->headerLength || bytes.size() - h->headerLength < h->payloadLength) return std::nullopt;
  return h->headerLength + static_cast<std::size_t>(h->payloadLength);
}

std::string RequestText(std::string_view method, std::initializer_list<std::string_view> params) {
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
