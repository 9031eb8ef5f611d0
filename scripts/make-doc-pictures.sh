#!/usr/bin/env bash
# Makes the README's pictures of tankfield at start-up from headless shots
# (seed 1, demos/start-shots.txt):
#   docs/tankfield-start.png    what the window shows at start: the
#                               640 x 480 view at the terrain's top-left
#   docs/tankfield-terrain.png  the whole 1560 x 601 terrain
# scripts/test-readme.sh checks that they are what the program shows.
#
# Usage: scripts/make-doc-pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demos=$(pwd)/demos
(cd "$work" && "$build/bin/tankfield" --headless --seed 1 --script "$demos/start-shots.txt")
cp "$work/start.png" docs/tankfield-start.png
cp "$work/terrain.png" docs/tankfield-terrain.png
echo "make-doc-pictures: docs/tankfield-start.png, docs/tankfield-terrain.png"
