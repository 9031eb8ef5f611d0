#!/usr/bin/env bash
# The README's animations, recorded headless from the scripts in
# docs/animations/ with seed 1: docs/animation-aim.png, -fire.png and
# -scroll.png (animated PNGs, host/outputs/video_capture.h). The same build gives
# the same frames, so they are remade, never drawn by hand:
#   scripts/make-animations.sh [OUT_DIR]     (default docs/)
# BUILD_DIR names the build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build}
program="$root/$build/bin/tankfield"
out=${1:-docs}
if [ ! -x "$program" ]; then
  echo "make-animations: $program is missing (build first)" >&2
  exit 1
fi
mkdir -p "$out"
for script in docs/animations/*.txt; do
  # The scripts record into the current folder: the output folder.
  (cd "$out" && "$program" --headless --seed 1 --script "$root/$script")
done
for file in "$out"/animation-*.png; do
  echo "make-animations: $file, $(stat -c %s "$file") bytes"
done
