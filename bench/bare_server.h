#pragma once
// The floor for one page request: a trivial server that exchanges the same bytes as the
// service over loopback TCP and does nothing else (one epoll thread in a child process).
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

struct BareServer {
  pid_t pid = -1;
  std::uint16_t port = 0;
};

// Forks the server; it answers every opening request with the 101 answer for kClientKey,
// every first frame with answerPayload as one text frame, and the close frame with its own.
// Call before any thread starts.
BareServer StartBareServer(const std::string& answerPayload);
void StopBareServer(const BareServer& server);

}  // namespace bench
