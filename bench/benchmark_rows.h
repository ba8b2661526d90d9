#pragma once
// Google Benchmark's results as rows of the one table: the time per operation in the p50
// column (the median of the repetitions when there are several) and the rate.
namespace bench {

// Runs the registered benchmarks with Google Benchmark's own options; 1 when one failed.
int RunBenchmarksAsRows(int argc, char** argv);

}  // namespace bench
