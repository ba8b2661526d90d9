/*
 * Runs a trivial WebSocket peer in a forked child. StartBareServer binds a loopback listener to a
 * port the kernel picks, then forks; the child runs Serve forever, and the parent keeps only the
 * port and the pid. Serve is one epoll loop over nonblocking sockets. It tracks each connection in
 * a Peer indexed by its descriptor and moves it through three stages: the HTTP opening, one
 * request frame, then the close frame, after which it closes the socket. StopBareServer ends the
 * child with SIGTERM and reaps it.
 */
#include "bench/bare_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/websocket_client.h"

namespace bench {
namespace {

enum class Stage { kOpening, kRequest, kClose };

struct Peer {
  int fd = -1;
  Stage stage = Stage::kOpening;
  std::string in;
};

// Builds an unmasked server frame: the first byte as given, then a length under 126 in one byte,
// or 126 followed by a two-byte big-endian length. For example, a 300-byte payload is preceded by
// 126, 0x01, 0x2C.
std::string ServerFrameBytes(std::uint8_t first, const std::string& payload) {
  std::string frame(1, static_cast<char>(first));
  if (payload.size() < 126) {
    frame += static_cast<char>(payload.size());
  } else {
    frame += static_cast<char>(126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  }
  return frame + payload;
}

// The answers are a few hundred bytes into an empty socket buffer: one send takes them whole.
void SendWhole(int fd, const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

[[noreturn]] void Serve(int listener, const std::string& answerPayload) {
  const std::string opening = std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n") +
                              "Connection: Upgrade\r\nSec-WebSocket-Accept: " + kAcceptValue + "\r\n\r\n";
  const std::string answer = ServerFrameBytes(0x81, answerPayload);
  const std::string closing = ServerFrameBytes(0x88, "\x03\xE8");
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &ev);
  // The table is indexed by file descriptor, so a descriptor of 65536 or more is closed at accept
  // and never served.
  std::vector<Peer> peers(65536);
  epoll_event events[256];
  for (;;) {
    const int n = epoll_wait(epoll, events, 256, -1);
    for (int k = 0; k < n; ++k) {
      const int fd = events[k].data.fd;
      if (fd == listener) {
        // Accepts until accept4 fails, normally with EAGAIN on the nonblocking listener, so a
        // burst of connections is taken in one wakeup.
        for (;;) {
          const int peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (peer < 0) break;
          if (static_cast<std::size_t>(peer) >= peers.size()) {
            close(peer);
            continue;
          }
          peers[static_cast<std::size_t>(peer)] = Peer{peer, Stage::kOpening, {}};
          epoll_event pev{};
          pev.events = EPOLLIN;
          pev.data.fd = peer;
          epoll_ctl(epoll, EPOLL_CTL_ADD, peer, &pev);
        }
        continue;
      }
      Peer& p = peers[static_cast<std::size_t>(fd)];
      char buffer[16384];
      bool done = false;
      // Drains the socket completely. Zero bytes (the peer closed) or any error other than EINTR
      // and EAGAIN marks the peer done.
      for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        if (got <= 0) {
          done = true;
          break;
        }
        p.in.append(buffer, static_cast<std::size_t>(got));
      }
      // The stage checks run one after another on the same buffer, so an opening and its frame
      // that arrive in one read are both answered in this pass. Everything up to "\r\n\r\n" is
      // dropped without being parsed.
      if (!done && p.stage == Stage::kOpening) {
        const std::size_t end = p.in.find("\r\n\r\n");
        if (end != std::string::npos) {
          p.in.erase(0, end + 4);
          SendWhole(fd, opening);
          p.stage = Stage::kRequest;
        }
      }
      if (!done && p.stage == Stage::kRequest) {
        // ClientFrameLength gives a length only once a whole frame is buffered; a partial frame
        // waits for the next readiness event.
        if (const auto length = ClientFrameLength(p.in)) {
          p.in.erase(0, *length);
          SendWhole(fd, answer);
          p.stage = Stage::kClose;
        }
      }
      if (!done && p.stage == Stage::kClose && ClientFrameLength(p.in)) {
        SendWhole(fd, closing);
        done = true;
      }
      if (done) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        // Resetting the slot lets a reused descriptor start again at kOpening with an empty
        // buffer.
        p = Peer{};
      }
    }
  }
}

}  // namespace

BareServer StartBareServer(const std::string& answerPayload) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The service's backlog, so both see the same queue of waiting connections.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 255) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("bench: bare server");
    std::exit(1);
  }
  BareServer server;
  // Binding with port zero let the kernel choose the port; getsockname is how the caller learns
  // it.
  server.port = ntohs(address.sin_port);
  server.pid = fork();
  if (server.pid == 0) Serve(listener, answerPayload);
  // Only the child's copy of the listener stays open, so connections are served by the child
  // alone.
  close(listener);
  return server;
}

void StopBareServer(const BareServer& server) {
  // A pid of -1, left by a failed fork or by the default value, means there is no child to stop.
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
}

}  // namespace bench
