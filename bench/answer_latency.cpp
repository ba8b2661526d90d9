// The request path alone: ConnectionThreadProc started as the accept loop starts it, over a
// socket pair, with the scripted PKI library. Times a request that matches no method from the
// client's write of the frame to its answer read back: no TCP, no handshake, no card.
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "bench/arguments.h"
#include "bench/figures.h"
#include "platform/thread.h"
#include "quillgate/requests/connection_thread.h"
#include "quillgate/requests/test_client.h"
#include "quillgate/service/connection_cell.h"
#include "quillgate/service/main_dialog.h"

namespace {

constexpr char kUsage[] =
    "Usage: qg-bench-answer-latency [--requests N]\n"
    "\n"
    "Prints a table row: p50/p99 of N requests (default 2000) through the connection thread\n"
    "over a socket pair, from the frame written to the answer read.\n";

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, kUsage, {"--requests"});
  const long rounds = args.Number("--requests").value_or(2000);
  CQuillgateDlg dialog{ListenSettings{}};
  g_pMainDlg = &dialog;
  const std::string frame = ClientFrame("<ocxMethod>BLicNothing</ocxMethod><paraNum>0</paraNum>");
  const std::string close = ClientFrame("\x03\xE8", 0x88);

  bench::Figures figures;
  for (long i = 0; i < rounds; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    if (!platform::StartDetachedThread(ConnectionThreadProc, new ConnectionCell{pair[1], {}})) return 1;
    const auto start = std::chrono::steady_clock::now();
    WriteAll(pair[0], frame);
    const auto answer = ReadServerFrame(pair[0]);
    const auto end = std::chrono::steady_clock::now();
    if (!answer) return 1;
    figures.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    figures.seconds += std::chrono::duration<double>(end - start).count();
    WriteAll(pair[0], close);
    ReadServerFrame(pair[0]);
    PeerClosed(pair[0]);
    ::close(pair[0]);
  }
  bench::Row row = bench::FiguresRow("request thread alone: frame to answer over a socket pair", "1", figures,
                                     "req/s");
  row.rate.clear();  // the thread's start and the close are outside the timed part
  row.against = "no TCP, handshake or card";
  bench::PrintRow(row);
  g_pMainDlg = nullptr;
  return 0;
}
