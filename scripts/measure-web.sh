#!/usr/bin/env bash
# Figures of the web build beside the native build, in one run: wasm size,
# page load to the first terrain frame, program and present time per frame
# while aiming (headless Chromium), and the native benchmarks they compare
# with. Prints a Markdown table (docs/performance.md, "The web build").
# Not part of ./dev test: no figure is compared with a goal.
#
# Usage: scripts/measure-web.sh [BUILD_DIR]   (default: build, a Release build)
set -Eeuo pipefail
trap 'echo "measure-web: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/bench/benchmarks" ] || { echo "measure-web: $build/bench/benchmarks is not built (./dev build)" >&2; exit 1; }

echo "measure-web: building the web folder" >&2
timeout 900 bash scripts/build-web.sh >"$build/build-web.log" 2>&1 ||
  { tail -n 30 "$build/build-web.log" >&2; exit 1; }
bash tests/web/npm-install.sh >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "measure-web: native benchmarks" >&2
SDL_VIDEODRIVER=dummy timeout 600 "$build/bench/benchmarks" \
  --benchmark_filter='BM_AimFrame|BM_PresentFrame|BM_ScanOutFrame|BM_DrawTerrain|BM_TankfieldStartupInProcess' \
  --benchmark_format=json --benchmark_out_format=json --benchmark_out="$work/bench.json" >/dev/null
echo "measure-web: headless Chromium" >&2
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(chromium --version 2>/dev/null | head -n 1 || echo Chromium)."
echo
timeout 300 node tests/web/measure-web.js --build "$build" --web build/web --bench "$work/bench.json"
