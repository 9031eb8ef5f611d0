#!/usr/bin/env bash
# Build the static web folder build/web/: both programs compiled with
# emscripten (in build-web/), their pages, the pictures and the captured
# adapters. The build-time tools and the pictures come from the native
# build in build/ (configured and built here when missing). Any static web
# server can serve build/web/ as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Debian's emscripten finds its JavaScript helpers (acorn) through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build --target psf2inc bundled_data

# emcmake's own emulator setting hands node a flag it rejects; nothing is
# run under node at build time.
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTANKFIELD_NATIVE_TOOLS="$root/build/tools" -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build build-web

out=build/web
rm -rf "$out.new"
mkdir -p "$out.new/data" "$out.new/adapters"
cp host/web/page/*.html host/web/page/*.js host/web/page/*.css "$out.new/"
cp build-web/bin/tankfield.js build-web/bin/tankfield.wasm \
  build-web/bin/hlstest.js build-web/bin/hlstest.wasm "$out.new/"
cp -r build/data/Images build/data/*.bmp "$out.new/data/"
# The list of data files the page fetches into the PC's drive C:.
(cd "$out.new/data" && find . -type f ! -name files.txt | sed 's|^\./||' | LC_ALL=C sort > files.txt)
cp tests/fixtures/vbe/*.bin "$out.new/adapters/"
rm -rf "$out"
mv "$out.new" "$out"
echo "web folder: $out ($(du -sh "$out" | cut -f1))"
