#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz-libfuzzer and runs each for a bounded time,
# starting from the seed corpora in fuzz/corpus/<target>/. Any finding (a
# crash, a sanitizer report, a timeout, running out of memory) fails the
# script; the input is kept as build-fuzz-libfuzzer/findings/<target>-*.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all four)
#   FUZZ_JOBS      parallel workers per target (default 1)
#
# Replay a finding:  build-fuzz-libfuzzer/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"fuzz_img fuzz_bmp fuzz_adapter fuzz_script"}
jobs=${FUZZ_JOBS:-1}
build=build-fuzz-libfuzzer

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANKFIELD_FUZZ=ON -DTANKFIELD_SANITIZE=ON -DTANKFIELD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
if ! cmake --build "$build" --target $targets >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi

# -jobs writes fuzz-N.log files into the current folder; only when asked.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")

mkdir -p "$build/findings" "$build/corpus"
# The targets run side by side, each on a core of its own (the run takes
# one target's time, not the sum); their reports follow in order.
run_target() {  # target
  local target=$1 corpus="$build/corpus/$1" log="$build/findings/$1.log"
  mkdir -p "$corpus"   # grows run by run; the seeds stay untouched
  # -close_fd_mask=2 silences the programs' run-time error reports (the
  # fuzzer's own output and sanitizer reports still arrive).
  "$build/fuzz/$target" "$corpus" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -len_control=0 -close_fd_mask=2 -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix="$build/findings/$target-" >"$log" 2>&1
}
declare -A pids
for target in $targets; do
  run_target "$target" &
  pids[$target]=$!
done
failed=0
for target in $targets; do
  log="$build/findings/$target.log"
  echo "-- $target: ${seconds} s"
  if wait "${pids[$target]}"; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | sed "s/^/   /"
  else
    failed=1
    echo "FINDING in $target (log: $log)"
    grep -E 'ERROR|SUMMARY|FINDING|Test unit written' "$log" | head -20
  fi
done
[ "$failed" = 0 ] && echo "test-fuzz: $(wc -w <<<"$targets") targets, $seconds s each side by side, no finding"
exit $failed
