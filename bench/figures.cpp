/*
 * Turns timed operations into table rows. TimeEach fills a Figures with per-operation microseconds
 * and the wall time of the measured loop, and Percentile and PerSecond reduce those. FiguresRow
 * combines the results with the Format helpers into a Row, which PrintRow writes as one Markdown
 * line.
 */
#include "bench/figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace bench {

double Figures::Percentile(double q) const {
  if (micros.empty()) return 0;
  // Sorts a copy so the samples keep their order and the method stays const; each call sorts
  // again.
  std::vector<double> sorted = micros;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: the smallest sample with at least q of the samples at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Figures::PerSecond() const { return seconds > 0 ? static_cast<double>(micros.size()) / seconds : 0; }

Figures TimeEach(long count, const std::function<bool()>& op) {
  using Clock = std::chrono::steady_clock;
  Figures figures;
  // Warm-up runs: a count of 200 gives 20, and 1000 or more gives 50. A success adds to completed
  // but leaves no sample, and a failure here is not counted at all.
  for (long i = std::min<long>(count / 10, 50); i > 0; --i)
    if (op()) ++figures.completed;
  const auto begin = Clock::now();
  for (long i = 0; i < count; ++i) {
    // Each operation is timed on its own. Failed runs still add to seconds, so PerSecond divides
    // successful samples by a time that includes failures.
    const auto start = Clock::now();
    const bool ok = op();
    const auto end = Clock::now();
    if (!ok) {
      ++figures.failures;
      continue;
    }
    figures.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    ++figures.completed;
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return figures;
}

std::string FormatMicros(double micros) {
  char text[32];
  // Picks the unit that keeps two or three significant digits: 0.5 gives 500 ns, 4.213 gives 4.21
  // us, 87 gives 87 us, and 4210 gives 4.21 ms.
  if (micros < 1) std::snprintf(text, sizeof text, "%.0f ns", micros * 1000);
  else if (micros < 10) std::snprintf(text, sizeof text, "%.2f us", micros);
  else if (micros < 1000) std::snprintf(text, sizeof text, "%.0f us", micros);
  else if (micros < 1e6) std::snprintf(text, sizeof text, "%.2f ms", micros / 1000);
  else std::snprintf(text, sizeof text, "%.2f s", micros / 1e6);
  return text;
}

std::string FormatRate(double perSecond, const char* unit) {
  char text[48];
  if (perSecond >= 100) std::snprintf(text, sizeof text, "%.0f %s", perSecond, unit);
  else std::snprintf(text, sizeof text, "%.1f %s", perSecond, unit);
  return text;
}

std::string FormatRatio(double ratio) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}

std::string Met(bool met) { return met ? "met" : "**missed**"; }

void PrintRow(const Row& row) {
  // A missing percentile prints as an empty cell.
  auto time = [](const std::optional<double>& micros) { return micros ? FormatMicros(*micros) : std::string(); };
  std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.measure.c_str(), row.clients.c_str(),
              time(row.p50Micros).c_str(), time(row.p99Micros).c_str(), row.rate.c_str(), row.against.c_str(),
              row.target.c_str());
  std::fflush(stdout);
}

Row FiguresRow(const std::string& measure, const std::string& clients, const Figures& figures, const char* unit) {
  Row row;
  row.measure = measure;
  row.clients = clients;
  row.p50Micros = figures.Percentile(0.50);
  row.p99Micros = figures.Percentile(0.99);
  row.rate = FormatRate(figures.PerSecond(), unit);
  return row;
}

}  // namespace bench
