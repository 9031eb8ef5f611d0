#!/usr/bin/env bash
# Quick smoke run of the benchmarks: every benchmark runs briefly and the
# harness's own checks must hold (the driver paints the same pixels as the
# linear reference, ClearScreen clears, the HLS field is right, the window
# upload shows video memory, tankfield starts and ends headless). The
# figures are not compared with any limit here; docs/performance.md has them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
program="$build/bench/benchmarks"
if [ ! -x "$program" ]; then
  echo "test-bench: $program is missing (configure with -DTANKFIELD_BENCH=ON and libbenchmark-dev)" >&2
  exit 1
fi
# Debian builds libbenchmark without NDEBUG, so the library announces
# "***WARNING*** Library was built as DEBUG. Timings may be affected." at
# every run. That concerns the harness's own loop, not the code measured
# (docs/performance.md, "Where it was measured"); it is left out here so
# that the smoke run's output holds only what matters.
set -o pipefail
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} "$program" \
  --benchmark_min_time=0.01 --benchmark_repetitions=1 2>&1 |
  grep -v '^\*\*\*WARNING\*\*\* Library was built as DEBUG'
echo "test-bench: every benchmark ran and its checks held"
