// The driver's own cost for one card command: GenerateRandom for 8 bytes (one GET CHALLENGE)
// through libostrelIC.so over the scripted reader, which answers at once. What is left is the
// entry's checks, the device lock, building the command, the trace scope, mapping the status
// word, and the scripted reader's bookkeeping.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/benchmark_rows.h"
#include "ostrelic/access/device_lock.h"
#include "ostrelic/testing/host_loader.h"
#include "platform/named_mutex.h"
#include "reader/scripted/scripted_reader.h"

namespace {

const std::string& Reader() {
  static const std::string name = "Bench_Scripted_Reader_" + std::to_string(getpid());
  return name;
}

// The scripted reader keeps every command it carried: start afresh now and then.
constexpr std::int64_t kBatch = 4096;

void Script(std::int64_t commands) {
  QXScriptReset();
  QXScriptAddReader(Reader().c_str(), QX_STATE_PRESENT, 0);
  const std::uint8_t random[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (std::int64_t i = 0; i < commands; ++i) QXScriptExpect(nullptr, 0, random, sizeof random, 0x9000);
}

void BM_OneCardCommand(benchmark::State& state) {
  static const FUNCTION_SET driver = ostrelic::test_support::OpenDriverOrExit(QG_DRIVER_LIBRARY).functions;
  Script(kBatch);
  DEVHANDLE device = 0;
  if (driver.ConnectDevice(Reader().c_str(), &device) != 0) {
    state.SkipWithError("ConnectDevice failed");
    return;
  }
  std::int64_t left = kBatch;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      Script(kBatch);
      left = kBatch;
      state.ResumeTiming();
    }
    std::uint8_t random[8];
    if (driver.GenerateRandom(device, random, sizeof random) != 0) {
      state.SkipWithError("GenerateRandom failed");
      break;
    }
    --left;
  }
  driver.DisconnectDevice(device);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("scripted reader: no card time");
}

BENCHMARK(BM_OneCardCommand);

}  // namespace

int main(int argc, char** argv) {
  const int code = bench::RunBenchmarksAsRows(argc, argv);
  shm_unlink(platform::NamedMutex::ObjectName(std::string(ostrelic::kDeviceLockPrefix) + Reader()).c_str());
  return code;
}
