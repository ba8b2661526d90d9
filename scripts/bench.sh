#!/usr/bin/env bash
# Builds a Release tree (no sanitizers) and runs every benchmark; prints the machine, its load,
# one table of figures and the table of card commands (docs/benchmarks.md).
# Usage: scripts/bench.sh [--seconds S] [--requests N] [--build DIR]
#   --seconds   measured seconds per client level of the wire benchmark (default 3)
#   --requests  operations per chain measure (default 300)
#   --build     the build tree (default build/bench); it is configured as Release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
seconds=3
requests=300
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a value}; shift 2 ;;
    --requests) requests=${2:?--requests needs a value}; shift 2 ;;
    --build) build=$(realpath -m "${2:?--build needs a value}"); shift 2 ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQG_SANITIZE=OFF -DQG_TSAN=OFF >&2
bin="$build/bench"

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "- machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "$(free -g | awk '/^Mem:/ {print $2}') GiB memory, kernel $(uname -r)"
echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "- load average (1, 5, 15 min) before: $(load)"
if awk -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { exit !(l > 1.0) }'; then
  echo "bench.sh: the load average is above 1: other work shares the cores, figures are disturbed" >&2
fi
echo
bench_status=0
run() { "$@" || bench_status=1; }
echo "| measure | clients | p50 | p99 | rate | against | target |"
echo "|---|---|---|---|---|---|---|"
run "$bin/qg-bench-wire" --clients 1,16,256 --seconds "$seconds"
run "$bin/qg-bench-answer-latency"
run "$bin/qg-bench-chain" --requests "$requests" --clients 4
run "$bin/qg-bench-driver-host" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run "$bin/qg-bench-codec" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo
run "$bin/qg-bench-card-commands"
echo
echo "- load average after: $(load)"
exit $bench_status
