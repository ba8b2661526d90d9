#include "quillgate/service/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "platform/codepage.h"
#include "platform/thread.h"
#include "quillgate/requests/connection_thread.h"
#include "quillgate/service/connection_cell.h"
#include "quillgate/service/handshake.h"
#include "quillgate/service/handshake_policy.h"
#include "quillgate/service/main_dialog.h"

int g_sockListen = -1;

namespace {

ListenSettings g_listenSettings;

constexpr size_t kRequestCapacity = 8191;
constexpr int kBacklog = 255;
constexpr int kQuietTimeoutMs = 3000;
constexpr auto kAcceptFailurePause = std::chrono::milliseconds(100);
constexpr char kWebSocketKeyHeader[] = "Sec-WebSocket-Key:";
constexpr char kKeyMarker[] = "Key: ";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

struct OpeningRequest {
  std::string text;     // as a terminated text: up to the first zero byte
  std::string pending;  // bytes after the header block
};

// Reads until the header block ends, 8191 bytes arrived, the peer closed, or the peer stayed
// silent for 3 s: a handshake split over segments is still seen whole, and a silent client
// cannot hold the accept loop for good.
OpeningRequest ReadOpeningRequest(int socket) {
  char buffer[kRequestCapacity];
  size_t total = 0;
  size_t headerEnd = std::string_view::npos;
  while (total < kRequestCapacity) {
    pollfd p{socket, POLLIN, 0};
    if (poll(&p, 1, kQuietTimeoutMs) <= 0) break;
    const ssize_t n = recv(socket, buffer + total, kRequestCapacity - total, 0);
    if (n <= 0) break;
    const size_t searchFrom = total >= kHeaderEnd.size() ? total - (kHeaderEnd.size() - 1) : 0;
    total += static_cast<size_t>(n);
    headerEnd = std::string_view(buffer, total).find(kHeaderEnd, searchFrom);
    if (headerEnd != std::string_view::npos) break;
  }
  OpeningRequest request;
  size_t requestLength = total;
  if (headerEnd != std::string_view::npos) {
    requestLength = headerEnd + kHeaderEnd.size();
    request.pending.assign(buffer + requestLength, total - requestLength);
  }
  request.text.assign(buffer, strnlen(buffer, requestLength));
  return request;
}

void SendAll(int socket, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// One connection from its opening request to its end, on a thread of its own, so that a slow
// or silent client holds up nobody else.
unsigned OpeningThreadProc(void* socketCell) {
  const int socket = *static_cast<int*>(socketCell);
  delete static_cast<int*>(socketCell);
  OpeningRequest request = ReadOpeningRequest(socket);
  if (g_pMainDlg != nullptr) g_pMainDlg->SetReceiveAreaText(request.text);

  // A request naming the key header but holding no "Key: " has no key a client could accept:
  // it gets the plain page like any other non-WebSocket request.
  const bool webSocket = request.text.find(kWebSocketKeyHeader) != std::string::npos &&
                         request.text.find(kKeyMarker) != std::string::npos;
  if (!webSocket) {
    SendAll(socket, PlainPage().data(), PlainPage().size());
    close(socket);
    return 1;
  }
  if (!HandshakeAllowed(request.text, g_listenSettings)) {
    SendAll(socket, kForbiddenAnswer.data(), kForbiddenAnswer.size());
    close(socket);
    return 1;
  }

  const auto answer = BuildHandshakeResponse(request.text.c_str());
  SendAll(socket, answer.get(), std::strlen(answer.get()));
  auto* cell = new (std::nothrow) ConnectionCell{socket, std::move(request.pending)};
  if (cell == nullptr) {
    close(socket);
    return 1;
  }
  return ConnectionThreadProc(cell);
}

}  // namespace

const std::string& PlainPage() {
  static const std::string page = platform::Utf16ToLocal(platform::Utf8ToUtf16(
      "<body style='background:black;color:white;font-size:32px;font-family:微软雅黑;'"
      "onload=\"alert('这个端口是为websocket准备的');\">websocket测试</body>"));
  return page;
}

int InitListenSocket(const ListenSettings& settings) {
  g_listenSettings = settings;
  g_sockListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings.port);
  inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr);
  // Lets a restarted service bind while old connections linger in TIME_WAIT; a live listener
  // on the port still makes the bind fail.
  const int one = 1;
  setsockopt(g_sockListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (g_sockListen < 0 || bind(g_sockListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "quillgate: cannot listen on %s:%u (%s); another copy may be serving, exiting\n",
                 settings.address.c_str(), static_cast<unsigned>(settings.port), std::strerror(errno));
    std::fflush(stderr);
    std::_Exit(0);
  }
  return listen(g_sockListen, kBacklog) == 0 ? 1 : 0;
}

unsigned AcceptThreadProc(void*) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const int socket = accept4(g_sockListen, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (socket < 0) {
      std::this_thread::sleep_for(kAcceptFailurePause);  // a broken listener must not spin a core
      continue;
    }
    auto* socketCell = new (std::nothrow) int(socket);
    if (socketCell == nullptr || !platform::StartDetachedThread(OpeningThreadProc, socketCell)) {
      delete socketCell;
      close(socket);
    }
  }
}
