// How long a request that matches no method waits for its answer: from the client's write of
// the frame to the answer read back, over a socket pair served by ConnectionThreadProc as the
// accept thread starts it. Prints percentiles; not a test.
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/thread.h"
#include "quillgate/requests/connection_thread.h"
#include "quillgate/requests/test_client.h"
#include "quillgate/service/connection_cell.h"
#include "quillgate/service/main_dialog.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  CQuillgateDlg dialog{ListenSettings{}};
  g_pMainDlg = &dialog;
  const std::string frame = ClientFrame("<ocxMethod>BLicNothing</ocxMethod><paraNum>0</paraNum>");
  const std::string close = ClientFrame("\x03\xE8", 0x88);
  std::vector<double> micros;
  for (int i = 0; i < rounds; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    if (!platform::StartDetachedThread(ConnectionThreadProc, new ConnectionCell{pair[1], {}})) return 1;
    const auto start = std::chrono::steady_clock::now();
    WriteAll(pair[0], frame);
    const auto answer = ReadServerFrame(pair[0]);
    const auto end = std::chrono::steady_clock::now();
    if (!answer) return 1;
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    WriteAll(pair[0], close);
    ReadServerFrame(pair[0]);
    PeerClosed(pair[0]);
    ::close(pair[0]);
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
  std::printf("answer latency over %d requests: p50 %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", rounds,
              at(0.5), at(0.9), at(0.99), micros.back());
  g_pMainDlg = nullptr;
  return 0;
}
