// qg-vpcd-card: puts a virtual card into the reader that vsmartcard's vpcd driver gives pcscd.
// It connects to vpcd, answers its power and ATR requests and its command APDUs from the card
// image, and takes the card out again by closing the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardsim/image_card.h"
#include "tools/vpcd_card/vpcd_frames.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

void Usage(FILE* out) {
  std::fputs(
      "usage: qg-vpcd-card [--host ADDRESS] [--port PORT] IMAGE\n"
      "Inserts the virtual card IMAGE into the vpcd reader of a running pcscd and keeps it there\n"
      "until SIGINT or SIGTERM, which remove it again. Every command the card changes is saved\n"
      "in IMAGE at once.\n"
      "\n"
      "  --host ADDRESS   IPv4 address of vpcd (default 127.0.0.1)\n"
      "  --port PORT      vpcd's port (default 35963, the first vpcd reader)\n"
      "  --help           this text\n"
      "\n"
      "Exit status: 0 when stopped by a signal or when vpcd closes the connection, 1 when the\n"
      "card image disappears or cannot be read, 2 for bad arguments or no vpcd to connect to.\n",
      out);
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "qg-vpcd-card: %s\n", message.c_str());
  return code;
}

// Each acknowledgement must leave at once: Linux turns quick ACKs off again after a while,
// and a delayed ACK costs every command about 40 ms.
void QuickAck(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool SendAll(int fd, const vpcd::Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR && !g_stop) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool Reply(int fd, const vpcd::Bytes& payload) {
  auto frame = vpcd::Frame(payload);
  return frame && SendAll(fd, *frame);
}

int Connect(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  QuickAck(fd);
  return fd;
}

// Answers one message from vpcd; false when the card is gone and the connection must close.
bool Serve(int fd, cardsim::ImageCard& card, const vpcd::Bytes& message) {
  if (message.size() == 1) {
    switch (static_cast<vpcd::Control>(message[0])) {
      case vpcd::Control::kPowerOff:
        return true;  // the next power-on starts a fresh session
      case vpcd::Control::kPowerOn:
      case vpcd::Control::kReset: {
        cardsim::CardStatus status = card.Reset();
        if (!status.ok()) std::fprintf(stderr, "qg-vpcd-card: %s\n", status.message.c_str());
        return status.ok();
      }
      case vpcd::Control::kGetAtr:
        return Reply(fd, card.Atr());
    }
    std::fprintf(stderr, "qg-vpcd-card: unknown control code %02X ignored\n", message[0]);
    return true;
  }
  if (message.empty()) return true;
  cardsim::Response response;
  cardsim::CardStatus status = card.Transmit(message, &response);
  if (!status.ok()) {
    std::fprintf(stderr, "qg-vpcd-card: %s\n", status.message.c_str());
    return false;
  }
  return Reply(fd, response.Wire());
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 35963;
  std::string image;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 65535) return Fail(2, "--port takes 1 to 65535");
      port = static_cast<int>(value);
    } else if (!arg.empty() && arg[0] == '-') {
      Usage(stderr);
      return Fail(2, "unknown or incomplete option " + arg);
    } else if (image.empty()) {
      image = arg;
    } else {
      return Fail(2, "more than one image given");
    }
  }
  if (image.empty()) {
    Usage(stderr);
    return 2;
  }

  cardsim::CardStatus status;
  auto card = cardsim::ImageCard::Open(image, &status);
  if (!card) return Fail(1, status.message);

  struct sigaction action {};
  action.sa_handler = Stop;  // no SA_RESTART: a blocked receive returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  int fd = Connect(host, port);
  if (fd < 0) return Fail(2, "cannot connect to vpcd at " + host + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
  int exit_code = 0;
  vpcd::Bytes buffer;
  uint8_t chunk[4096];
  while (!g_stop) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // vpcd (pcscd) went away
    QuickAck(fd);
    buffer.insert(buffer.end(), chunk, chunk + n);
    bool card_present = true;
    while (auto message = vpcd::TakeMessage(buffer)) {
      if (!Serve(fd, *card, *message)) {
        card_present = false;
        break;
      }
    }
    if (!card_present) {
      exit_code = 1;
      break;
    }
  }
  close(fd);  // the card leaves the reader
  return exit_code;
}
