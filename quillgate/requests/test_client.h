#pragma once
// The client side of a connection in tests: masked frames out, server frames in.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

struct ServerFrame {
  std::uint8_t first = 0;  // FIN, reserved bits and opcode
  std::string payload;
};

// One masked client frame (RFC 6455 section 5.2) with the given first byte.
inline std::string ClientFrame(const std::string& payload, std::uint8_t first = 0x81) {
  std::string frame(1, static_cast<char>(first));
  const unsigned char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (payload.size() < 126) {
    frame += static_cast<char>(0x80 | payload.size());
  } else {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  }
  frame.append(reinterpret_cast<const char*>(key), 4);
  for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ key[i % 4]);
  return frame;
}

inline bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Exactly n bytes, or fewer when the peer closes or nothing comes for timeoutMs.
inline std::string ReadBytes(int fd, size_t n, int timeoutMs = 10000) {
  std::string out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

// The next unmasked server frame; none when the stream ends first.
inline std::optional<ServerFrame> ReadServerFrame(int fd) {
  const std::string head = ReadBytes(fd, 2);
  if (head.size() < 2) return std::nullopt;
  ServerFrame frame{static_cast<std::uint8_t>(head[0]), {}};
  std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7F;
  const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
  if (extra > 0) {
    const std::string bytes = ReadBytes(fd, extra);
    if (bytes.size() < extra) return std::nullopt;
    length = 0;
    for (unsigned char c : bytes) length = length << 8 | c;
  }
  frame.payload = ReadBytes(fd, static_cast<size_t>(length));
  if (frame.payload.size() < length) return std::nullopt;
  return frame;
}

// True when the peer has closed: end of stream within the timeout.
inline bool PeerClosed(int fd, int timeoutMs = 10000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char c;
  return recv(fd, &c, 1, 0) == 0;
}
