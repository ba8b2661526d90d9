/*
 * Drives many concurrent WebSocket exchanges from one thread with epoll. LoadRun keeps one
 * Connection slot per client, and the epoll data of each socket is its slot index. Each slot walks
 * through connect, opening handshake, request frame, answer, close frame and the server's end of
 * stream. Whenever a slot finishes or fails, StartNext refills it at once, so the client count
 * stays in flight until MayStart refuses. Run loops until no slot holds a socket.
 */
#include "bench/load_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/websocket_client.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Checked before each start. Once more than this many exchanges have failed, no slot is refilled,
// so the run drains and ends.
constexpr std::size_t kGiveUpAfter = 1000;  // failures; a server that refuses everything ends the run

enum class Stage { kIdle, kConnecting, kHandshake, kAnswer, kClosing, kEnd };

// The in field holds received bytes not yet consumed, out and outAt hold the pending send and how
// much of it went out, and measured is fixed when the exchange starts.
struct Connection {
  int fd = -1;
  Stage stage = Stage::kIdle;
  Clock::time_point start;
  bool measured = false;
  std::string in;
  std::string out;
  std::size_t outAt = 0;
  std::string answer;
};

class LoadRun {
 public:
  LoadRun(const Exchange& exchange, const LoadPlan& plan) : exchange_(exchange), plan_(plan) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    connections_.resize(static_cast<std::size_t>(plan.clients));
    address_.sin_family = AF_INET;
    address_.sin_port = htons(plan.port);
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In count mode, 1000 requests give 100 unmeasured exchanges first, and 5000 give the cap of
    // 200.
    if (plan.requests) warmupLeft_ = std::min<long>(*plan.requests / 10, 200);
  }
  ~LoadRun() {
    for (Connection& c : connections_)
      if (c.fd >= 0) close(c.fd);
    close(epoll_);
  }

  Figures Run() {
    begin_ = Clock::now();
    measureFrom_ = begin_ + Seconds(plan_.warmupSeconds);
    stopStarting_ = measureFrom_ + Seconds(plan_.seconds);
    // Every slot starts at once; a slot that MayStart turns down stays idle for the rest of the
    // run.
    for (std::size_t i = 0; i < connections_.size(); ++i) StartNext(i);
    epoll_event events[256];
    while (active_ > 0) {
      // The 100 ms timeout lets ExpireSlow run even when no socket is ready.
      const int n = epoll_wait(epoll_, events, 256, 100);
      if (n < 0 && errno != EINTR) break;
      for (int k = 0; k < n; ++k) Handle(static_cast<std::size_t>(events[k].data.u64), events[k].events);
      ExpireSlow();
    }
    // The rate's time base runs from the start of measurement to the last measured finish, so
    // stragglers draining after stopStarting_ do not lower it. If nothing measured finished, the
    // value is not positive and PerSecond gives 0.
    figures_.seconds = std::chrono::duration<double>(lastMeasuredEnd_ - measureFrom_).count();
    return figures_;
  }

  std::optional<std::string> LastAnswer() const { return lastAnswer_; }

 private:
  static Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  // Whether another connection may start now, and whether it is measured.
  bool MayStart(bool* measured) {
    if (figures_.failures > kGiveUpAfter) return false;
    if (plan_.requests) {
      if (warmupLeft_ > 0) {
        --warmupLeft_;
        *measured = false;
        return true;
      }
      if (startedMeasured_ >= *plan_.requests) return false;
      // In count mode the measured window starts at the first measured start, replacing the value
      // Run derived from the warm-up seconds.
      if (startedMeasured_ == 0) measureFrom_ = Clock::now();
      ++startedMeasured_;
      *measured = true;
      return true;
    }
    const auto now = Clock::now();
    if (now >= stopStarting_) return false;
    *measured = now >= measureFrom_;
    return true;
  }

  void StartNext(std::size_t i) {
    Connection& c = connections_[i];
    bool measured = false;
    if (!MayStart(&measured)) return;
    // Resets the whole slot, dropping buffers and the answer left from the previous exchange.
    c = Connection{};
    c.measured = measured;
    c.start = Clock::now();
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return Fail(i, "socket");
    const int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // active_ counts only slots with an open socket; Release decrements it, and Run stops when it
    // reaches zero.
    ++active_;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT;
    ev.data.u64 = i;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
    c.stage = Stage::kConnecting;
    // A non-blocking connect normally reports EINPROGRESS. Handle then sees completion as
    // writability and reads the outcome from SO_ERROR.
    if (connect(c.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 && errno != EINPROGRESS)
      return Fail(i, "connect");
  }

  void Send(std::size_t i, const std::string& bytes) {
    Connection& c = connections_[i];
    c.out = bytes;
    c.outAt = 0;
    Flush(i);
  }

  void Flush(std::size_t i) {
    Connection& c = connections_[i];
    while (c.outAt < c.out.size()) {
      const ssize_t n = send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) return Fail(i, "send");
      c.outAt += static_cast<std::size_t>(n);
    }
    epoll_event ev{};
    // Write interest is kept only while bytes remain, so a fully sent socket does not wake the
    // level-triggered loop again and again.
    ev.events = EPOLLIN | (c.outAt < c.out.size() ? EPOLLOUT : 0u);
    ev.data.u64 = i;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
  }

  void Handle(std::size_t i, std::uint32_t events) {
    Connection& c = connections_[i];
    if (c.fd < 0) return;
    if (c.stage == Stage::kConnecting) {
      if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) == 0) return;
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) return Fail(i, std::strerror(error));
      c.stage = Stage::kHandshake;
      return Send(i, exchange_.opening);
    }
    if ((events & EPOLLOUT) != 0 && c.outAt < c.out.size()) {
      Flush(i);
      // A failed send releases the slot, and handling stops here.
      if (connections_[i].fd < 0) return;
    }
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) == 0) return;
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n < 0) return Fail(i, "recv");
      // End of stream counts as success only after the close frame has arrived; any earlier end is
      // a failure.
      if (n == 0) return c.stage == Stage::kEnd ? Finish(i) : Fail(i, "closed early");
      c.in.append(buffer, static_cast<std::size_t>(n));
      // Advance runs after every read, because one read may hold bytes for several stages or only
      // part of one.
      Advance(i);
      if (connections_[i].fd < 0) return;
    }
  }

  // Moves through the stages as far as the received bytes allow.
  void Advance(std::size_t i) {
    Connection& c = connections_[i];
    if (c.stage == Stage::kHandshake) {
      // Waits for the whole header block, then requires the status line to begin with the 101
      // switch status.
      const std::size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) return;
      if (c.in.compare(0, 12, "HTTP/1.1 101") != 0) return Fail(i, "handshake refused");
      // Bytes after the headers are kept, since a frame may arrive in the same read.
      c.in.erase(0, end + 4);
      c.stage = Stage::kAnswer;
      Send(i, exchange_.frame);
      if (connections_[i].fd < 0) return;
    }
    if (c.stage == Stage::kAnswer) {
      const auto frame = ParseServerFrame(c.in);
      if (!frame) return;
      // Opcode 1 is a text frame. With an empty answerMustHold, find returns 0, so any text answer
      // passes.
      if (frame->opcode != 1 || frame->payload.find(exchange_.answerMustHold) == std::string::npos)
        return Fail(i, ("unexpected answer: " + frame->payload.substr(0, 200)).c_str());
      c.answer = frame->payload;
      c.in.erase(0, frame->length);
      c.stage = Stage::kClosing;
      Send(i, ClientCloseFrame());
      if (connections_[i].fd < 0) return;
    }
    if (c.stage == Stage::kClosing) {
      const auto frame = ParseServerFrame(c.in);
      if (!frame) return;
      // Opcode 8 is a close frame. After it the slot waits for the server to close the connection,
      // which Handle sees as a zero-byte read.
      if (frame->opcode != 8) return Fail(i, "no close frame");
      c.in.erase(0, frame->length);
      c.stage = Stage::kEnd;
    }
  }

  void Release(Connection& c) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    c.fd = -1;
    c.stage = Stage::kIdle;
    --active_;
  }

  void Finish(std::size_t i) {
    Connection& c = connections_[i];
    const auto end = Clock::now();
    ++figures_.completed;
    if (c.measured) {
      // A sample covers the time from connect to the server's end of stream.
      figures_.micros.push_back(std::chrono::duration<double, std::micro>(end - c.start).count());
      lastMeasuredEnd_ = end;
    }
    // Kept for ExchangeOnce, which returns the answer of its single exchange.
    lastAnswer_ = std::move(c.answer);
    Release(c);
    StartNext(i);
  }

  void Fail(std::size_t i, const char* why) {
    Connection& c = connections_[i];
    // Only the first five reasons are printed, but every failure is counted.
    if (figures_.failures++ < 5) std::fprintf(stderr, "bench: exchange failed: %s\n", why);
    if (c.fd >= 0) Release(c);
    else c.stage = Stage::kIdle;
    StartNext(i);
  }

  void ExpireSlow() {
    // Age is taken from the slot's start, so the timeout bounds the whole exchange, connect
    // included.
    const auto limit = Clock::now() - std::chrono::milliseconds(plan_.timeoutMs);
    for (std::size_t i = 0; i < connections_.size(); ++i)
      if (connections_[i].fd >= 0 && connections_[i].start < limit) Fail(i, "timed out");
  }

  const Exchange& exchange_;
  const LoadPlan& plan_;
  int epoll_ = -1;
  sockaddr_in address_{};
  std::vector<Connection> connections_;
  int active_ = 0;
  long warmupLeft_ = 0;
  long startedMeasured_ = 0;
  Clock::time_point begin_, measureFrom_, stopStarting_, lastMeasuredEnd_;
  Figures figures_;
  std::optional<std::string> lastAnswer_;
};

}  // namespace

Figures RunLoad(const Exchange& exchange, const LoadPlan& plan) {
  LoadRun run(exchange, plan);
  return run.Run();
}

std::optional<std::string> ExchangeOnce(const Exchange& exchange, std::uint16_t port) {
  LoadPlan plan;
  plan.port = port;
  // With requests set to 1, the warm-up is min(1 / 10, 200) = 0, so the single exchange is
  // measured.
  plan.requests = 1;
  LoadRun run(exchange, plan);
  const Figures figures = run.Run();
  // Gives none if the exchange failed or produced no measured sample.
  if (figures.failures > 0 || figures.micros.empty()) return std::nullopt;
  return run.LastAnswer();
}

}  // namespace bench
