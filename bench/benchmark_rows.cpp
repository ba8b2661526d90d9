/*
 * Replaces Google Benchmark's console output with rows of the shared table. RunSpecifiedBenchmarks
 * hands each finished run to RowReporter, which prints the chosen runs through PrintRow and
 * records whether any run reported an error; that record becomes the exit code.
 */
#include "bench/benchmark_rows.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/figures.h"

namespace bench {
namespace {

class RowReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "bench: %s failed: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        failed_ = true;
        continue;
      }
      // With repetitions, only the median aggregate becomes a row; per-repetition runs and the
      // other aggregates are skipped.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      Row row;
      row.measure = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      // The adjusted time is in the run's own unit, so it is divided by that unit's multiplier to
      // get seconds, then scaled to microseconds: 250 ns becomes 250 / 1e9 * 1e6 = 0.25.
      row.p50Micros = run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (const auto bytes = run.counters.find("bytes_per_second"); bytes != run.counters.end())
        row.rate = FormatRate(bytes->second.value / 1e6, "MB/s");
      else if (const auto items = run.counters.find("items_per_second"); items != run.counters.end())
        row.rate = FormatRate(items->second.value, "op/s");
      row.against = run.report_label;
      PrintRow(row);
    }
  }

  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace

int RunBenchmarksAsRows(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Any flag that Google Benchmark did not consume ends the program with 2 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RowReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace bench
