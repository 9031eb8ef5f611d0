#!/usr/bin/env bash
# Figures of the window back-end under Xvfb (no GPU): processor time of the
# whole tankfield process while scrolling, while aiming and at rest, and the
# X server's in the same time (it copies each frame onto its screen), the
# process's resident memory (now and peak), at scale 1 and 2, and the
# present time of one frame (bench/present_bench.cpp on the same X server). Prints a
# Markdown table (docs/performance.md, "The window"; docs/window.md).
# Not part of ./dev test: no figure is compared with a goal.
#
# Usage: scripts/measure-window.sh [BUILD_DIR] [SECONDS]   (default: build, 10)
# Environment: SCALES (default "1 2"), SDL_RENDER_DRIVER passes through.
set -Eeuo pipefail
trap 'echo "measure-window: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
tankfield=$build/bin/tankfield
name=measure-window
source scripts/lib/xvfb.sh
x_needs Xvfb
x_start 1920x1080

# Scripts of about SECONDS + 6 s: start-up, then scrolling (right button
# held, 3 mickeys a retrace back and forth), aiming (scrolled to the tank,
# left button held, the gun turned one degree a retrace) or nothing.
frames=$(((seconds + 6) * 60))
{
  echo "wait 60"; echo "press right"
  for i in $(seq "$frames"); do
    if [ $((i % 400)) -lt 200 ]; then echo "move 3 1"; else echo "move -3 -1"; fi
    echo "wait 1"
  done
} >"$work/scroll.txt"
{
  echo "wait 60"; echo "press right"; echo "wait 1"; echo "move 380 120"; echo "wait 2"
  echo "release right"; echo "wait 2"; echo "press left"; echo "wait 1"; echo "move 0 40"; echo "wait 1"
  for i in $(seq "$frames"); do
    if [ $((i % 200)) -lt 100 ]; then echo "move 2 0"; else echo "move -2 0"; fi
    echo "wait 1"
  done
} >"$work/aim.txt"
echo "wait $frames" >"$work/idle.txt"

ticks=$(getconf CLK_TCK)
measure() {  # scale, script -> "cpu% | server cpu% | rss_mb | peak_mb"
  "$tankfield" --seed 1 --scale "$1" --script "$work/$2.txt" >"$work/out.log" 2>&1 &
  program_pid=$!
  sleep 4
  local a b xa xb
  a=$(awk '{print $14 + $15}' "/proc/$program_pid/stat")
  xa=$(awk '{print $14 + $15}' "/proc/$xvfb_pid/stat")
  sleep "$seconds"
  b=$(awk '{print $14 + $15}' "/proc/$program_pid/stat")
  xb=$(awk '{print $14 + $15}' "/proc/$xvfb_pid/stat")
  local rss hwm
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program_pid/status")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$program_pid/status")
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  awk -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v t="$ticks" -v s="$seconds" -v r="$rss" -v h="$hwm" \
    'BEGIN { printf "%.1f %% | %.1f %% | %.0f MB | %.0f MB", (b - a) * 100 / (s * t), (xb - xa) * 100 / (s * t),
             r / 1024, h / 1024 }'
}

echo "Measured $(date -u +%Y-%m-%d) under Xvfb 1920x1080x24 on $(nproc) processors," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg); ${seconds} s a figure${SDL_RENDER_DRIVER:+, SDL_RENDER_DRIVER=$SDL_RENDER_DRIVER}."
echo
echo "| scale | activity | processor (one core) | X server (one core) | resident | peak resident |"
echo "|---|---|---|---|---|---|"
for scale in ${SCALES:-1 2}; do
  for what in scroll aim idle; do
    echo "| $scale | $what | $(measure "$scale" "$what") |"
  done
done
if [ -x "$build/bench/benchmarks" ]; then
  echo
  echo "Present of one changed 640 × 480 16-bit frame on the same X server (bench/present_bench.cpp;"
  echo "BM_PresentFrame: frames apart as in play, BackToBack: each waiting for the server's copy of the last,"
  echo "SdlSurface: SDL's window surface, SdlRenderer: SDL's software renderer):"
  echo
  SDL_VIDEODRIVER=x11 "$build/bench/benchmarks" --benchmark_filter='BM_PresentFrame' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { printf "- %s: %s %s wall, %s %s processor\n", $1, $2, $3, $4, $5 }'
fi
