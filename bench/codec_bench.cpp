// The frame codec and the code-page conversions on the service's path, per call and per byte:
// a typical request (~120 bytes) and one near the 8191-byte frame limit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/benchmark_rows.h"
#include "quillgate/requests/test_client.h"
#include "quillgate/service/frame_codec.h"

namespace {

// A page's request text of about `bytes` bytes of UTF-8: tags, a PIN and Chinese text.
std::string RequestUtf8(std::size_t bytes) {
  // Appends whole sentences until text plus tail reaches the requested size, so the result is at
  // least that size and overshoots by less than one sentence.
  std::string text = "<ocxMethod>BLicSign</ocxMethod><paraNum>4</paraNum><para1>482916</para1><para2>";
  const std::string tail = "</para2><para3>2</para3><para4>0</para4>";
  while (text.size() + tail.size() < bytes) text += "合同编号 2026-001: 同意。";
  return text + tail;
}

// The same text converted to the local code page, which is what EncodeFrame and AnsiToUtf8 are
// given on the service's path.
std::string Local(const std::string& utf8) {
  std::string local;
  Utf8ToAnsi(utf8.c_str(), local);
  return local;
}

std::size_t SizeArgument(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_DecodeFrame(benchmark::State& state) {
  const std::string frame = ClientFrame(RequestUtf8(SizeArgument(state)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
  for (auto _ : state) {
    auto payload = DecodeFrame(bytes, frame.size());
    benchmark::DoNotOptimize(payload.get());
  }
  // The byte rate becomes the bytes_per_second counter, which the row reporter prints as MB/s.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_EncodeFrame(benchmark::State& state) {
  const std::string answer = Local(RequestUtf8(SizeArgument(state)));
  // One buffer of twice the text plus kFrameOverhead is allocated before the loop, so allocation
  // stays out of the timed part.
  const std::size_t capacity = answer.size() * 2 + kFrameOverhead;
  auto buffer = std::make_unique<unsigned char[]>(capacity);
  for (auto _ : state) {
    std::size_t length = 0;
    benchmark::DoNotOptimize(EncodeFrame(answer.c_str(), buffer.get(), capacity, &length));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}

void BM_Utf8ToAnsi(benchmark::State& state) {
  const std::string text = RequestUtf8(SizeArgument(state));
  std::string out;
  for (auto _ : state) {
    Utf8ToAnsi(text.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_AnsiToUtf8(benchmark::State& state) {
  const std::string text = Local(RequestUtf8(SizeArgument(state)));
  std::string out;
  for (auto _ : state) {
    AnsiToUtf8(text.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each Arg becomes state.range(0) and the row name's suffix, so rows read as BM_DecodeFrame/120
// and BM_DecodeFrame/8000.
BENCHMARK(BM_DecodeFrame)->Arg(120)->Arg(8000);
BENCHMARK(BM_EncodeFrame)->Arg(120)->Arg(8000);
BENCHMARK(BM_Utf8ToAnsi)->Arg(120)->Arg(8000);
BENCHMARK(BM_AnsiToUtf8)->Arg(120)->Arg(8000);

}  // namespace

// All options go to Google Benchmark; results come out as table rows.
int main(int argc, char** argv) { return bench::RunBenchmarksAsRows(argc, argv); }
