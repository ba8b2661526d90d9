#pragma once
// Latency samples, their percentiles, and the rows of the one table every benchmark program
// prints (Markdown, so scripts/bench.sh can paste them under one header).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Figures {
  std::vector<double> micros;  // one sample per operation
  double seconds = 0;          // wall time the samples took, for the rate
  std::size_t failures = 0;
  std::size_t completed = 0;   // operations done, warm-up included

  double Percentile(double q) const;  // 0 when there are no samples
  double PerSecond() const;
};

struct Row {
  std::string measure;
  std::string clients;  // "" when the measure has no clients
  std::optional<double> p50Micros;
  std::optional<double> p99Micros;
  std::string rate;     // e.g. "5310 req/s"
  std::string against;  // what the figure is measured against, with the ratio
  std::string target;   // the target and whether it is met; "" when there is none
};

// Runs op count times after count / 10 (at most 50) unmeasured runs, timing each; a run that
// returns false counts as failed.
Figures TimeEach(long count, const std::function<bool()>& op);

// "87 us", "4.21 ms", "1.30 s".
std::string FormatMicros(double micros);
std::string FormatRate(double perSecond, const char* unit);
std::string FormatRatio(double ratio);
// Whether a target is met, for the target column: "met" or "**missed**".
std::string Met(bool met);

void PrintRow(const Row& row);

// A row from figures: p50, p99 and the rate in the given unit.
Row FiguresRow(const std::string& measure, const std::string& clients, const Figures& figures, const char* unit);

}  // namespace bench
