// The service's own cost per page request: a request that matches no method, each on its own
// connection, against the same bytes exchanged with a bare loopback server.
#include <cstdio>
#include <string>

#include "bench/arguments.h"
#include "bench/bare_server.h"
#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/load_client.h"
#include "bench/websocket_client.h"

namespace {

constexpr char kUsage[] =
    "Usage: qg-bench-wire [--clients 1,16,256] [--seconds S | --requests N] [--service FILE]\n"
    "                     [--only service|bare]\n"
    "\n"
    "Starts the service on a free loopback port and a bare server that exchanges the same bytes,\n"
    "sends each a request that matches no method from the given numbers of concurrent clients\n"
    "(each request its own connection) and prints table rows: p50/p99 of the whole exchange\n"
    "and requests per second. --seconds measures for that long per level (default 3), after a\n"
    "warm-up; --requests measures that many requests instead. --only runs one side (to profile\n"
    "it); the ratios then stay empty.\n";

constexpr double kLatencyTarget = 3.0;    // p50 within this many times the bare exchange
constexpr double kRateTarget = 5000;      // requests per second with kRateClients clients
constexpr int kRateClients = 16;

// Server CPU time per request, warm-up included; less disturbed by other load than latency.
std::string CpuPerRequest(double cpuSeconds, const bench::Figures& figures) {
  if (figures.completed == 0) return "-";
  return bench::FormatMicros(cpuSeconds * 1e6 / static_cast<double>(figures.completed)) + "/req";
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, kUsage, {"--clients", "--seconds", "--requests", "--service", "--only"});
  const std::string only = args.Text("--only").value_or("");
  if (!only.empty() && only != "service" && only != "bare") {
    std::fprintf(stderr, "qg-bench-wire: --only takes service or bare\n%s", kUsage);
    return 2;
  }
  const std::string service = args.Text("--service").value_or(QG_SERVICE_PROGRAM);
  // Each client count becomes one measured level, in the given order.
  const auto levels = args.Numbers("--clients", {1, 16, 256});

  bench::ServiceProcess quillgate(service);
  bench::Exchange toService;
  toService.opening = bench::OpeningRequest(quillgate.port());
  toService.frame = ClientFrame(bench::RequestText("BLicNothing", {}));
  toService.answerMustHold = "<errorCode>";
  // One exchange first checks that the service answers at all. Its exact answer then becomes the
  // bare server's fixed reply and the text the bare side must receive, so both sides exchange the
  // same bytes.
  const auto answer = bench::ExchangeOnce(toService, quillgate.port());
  if (!answer) {
    std::fprintf(stderr, "qg-bench-wire: the service did not answer a request\n");
    return 1;
  }

  const bench::BareServer bare = bench::StartBareServer(*answer);
  bench::Exchange toBare = toService;
  toBare.opening = bench::OpeningRequest(bare.port);
  toBare.answerMustHold = *answer;

  std::size_t failures = 0;
  for (const int clients : levels) {
    bench::LoadPlan plan;
    plan.clients = clients;
    plan.seconds = args.Decimal("--seconds", 3.0);
    plan.requests = args.Number("--requests");
    if (plan.requests) plan.warmupSeconds = 0;

    bench::Figures floor, served;
    double floorCpu = 0, servedCpu = 0;
    // At each level the bare side runs first and the service second, one after the other, so the
    // two never share the machine's load.
    if (only != "service") {
      plan.port = bare.port;
      // CPU is read before and after each run and the difference kept. It covers only that run,
      // warm-up included, which matches completed, since that also counts warm-up.
      floorCpu = -bench::ProcessCpuSeconds(bare.pid);
      floor = bench::RunLoad(toBare, plan);
      floorCpu += bench::ProcessCpuSeconds(bare.pid);
    }
    if (only != "bare") {
      plan.port = quillgate.port();
      servedCpu = -bench::ProcessCpuSeconds(quillgate.pid());
      served = bench::RunLoad(toService, plan);
      servedCpu += bench::ProcessCpuSeconds(quillgate.pid());
    }
    failures += floor.failures + served.failures;

    const std::string level = std::to_string(clients);
    bench::Row bareRow = bench::FiguresRow("same bytes, bare loopback server", level, floor, "req/s");
    bareRow.against = "the floor; server CPU " + CpuPerRequest(floorCpu, floor);
    bench::Row row = bench::FiguresRow("no-method request, service", level, served, "req/s");
    if (only.empty()) {
      // Only when both sides ran. For example, a service p50 of 240 us against a bare 80 us gives
      // 3.00x, which meets the target.
      const double ratio = served.Percentile(0.5) / floor.Percentile(0.5);
      row.against = "p50 " + bench::FormatRatio(ratio) + " bare; ";
      row.target = "p50 <= 3x bare: " + bench::Met(ratio <= kLatencyTarget);
    }
    row.against += "server CPU " + CpuPerRequest(servedCpu, served);
    // The rate target is checked only at the 16-client level and is appended after the latency
    // target, separated by a semicolon.
    if (clients == kRateClients && only != "bare")
      row.target += std::string(row.target.empty() ? "" : "; ") + ">= 5000 req/s: " +
                    bench::Met(served.PerSecond() >= kRateTarget);
    for (bench::Row* r : {&bareRow, &row}) {
      // The side not run under --only prints no row.
      if ((r == &row && only == "bare") || (r == &bareRow && only == "service")) continue;
      const std::size_t failed = r == &row ? served.failures : floor.failures;
      // A failure count is appended to the measure name so it shows in the table.
      if (failed > 0) r->measure += " (" + std::to_string(failed) + " failed)";
      bench::PrintRow(*r);
    }
  }

  bench::StopBareServer(bare);
  // The program exits with 1 if the service ended with a non-zero code or if any exchange at any
  // level failed.
  const int code = quillgate.Stop();
  if (code != 0) {
    std::fprintf(stderr, "qg-bench-wire: the service ended with %d\n", code);
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
