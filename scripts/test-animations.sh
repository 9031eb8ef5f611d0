#!/usr/bin/env bash
# The README's animations are what the build records now: they are remade
# from docs/animations/ into a scratch folder and decoded with ffmpeg, frame
# by frame at 60 frames a second, against the files in docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/make-animations.sh "$work" > /dev/null
frames() { ffmpeg -v error -i "$1" -fps_mode cfr -r 60 -pix_fmt rgb24 -f framemd5 - | grep -v '^#'; }
failed=0
for file in "$work"/animation-*.png; do
  name=$(basename "$file")
  if [ ! -f "docs/$name" ]; then
    echo "test-animations: docs/$name is missing (scripts/make-animations.sh makes it)" >&2
    failed=1
  elif ! cmp -s <(frames "$file") <(frames "docs/$name"); then
    echo "test-animations: docs/$name differs from what the build records (rerun scripts/make-animations.sh)" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "test-animations: $(ls "$work"/animation-*.png | wc -l) animations match docs/"
exit "$failed"
