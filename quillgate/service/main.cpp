#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quillgate/service/app.h"
#include "quillgate/service/settings.h"

namespace {

constexpr char kUsage[] =
    "Usage: quillgate [--help]\n"
    "\n"
    "Serves the signing methods to web pages on this machine over WebSocket.\n"
    "Runs in the foreground until SIGINT or SIGTERM; SIGUSR1 shows the about box.\n"
    "\n"
    "Environment:\n"
    "  QUILLGATE_LISTEN  IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for all)\n"
    "  QUILLGATE_PORT    TCP port (default 6980)\n"
    "  QUILLGATE_DEBUG   1 writes the debug channel to stderr\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "quillgate: unknown argument '%s'\n%s", argv[i], kUsage);
    return 2;
  }
  ListenSettings settings;
  std::string error;
  if (!ReadListenSettings(settings, error)) {
    std::fprintf(stderr, "quillgate: %s\n", error.c_str());
    return 2;
  }
  // Socket support: a peer that goes away must fail a send, not end the process. The dialog's
  // signals are blocked before any thread starts, so only the dialog receives them.
  signal(SIGPIPE, SIG_IGN);
  // One descriptor per open connection: allow as many as the system lets this user have.
  if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  sigset_t dialogSignals;
  sigemptyset(&dialogSignals);
  sigaddset(&dialogSignals, SIGINT);
  sigaddset(&dialogSignals, SIGTERM);
  sigaddset(&dialogSignals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &dialogSignals, nullptr);

  CQuillgateApp app(settings);
  app.InitInstance();
  // Connection threads end with the process, as they would with the desktop program.
  std::fflush(nullptr);
  std::_Exit(0);
}
