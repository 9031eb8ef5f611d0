#!/usr/bin/env bash
# Both programs in their web pages, in headless Chromium (Debian's, driven by
# puppeteer-core from npm), against the native headless host:
#   1. scripted runs: the page's shots are the native `shot` files' pixels;
#   2. live mouse and keyboard input gives the native pictures of the same
#      input as a script;
#   3. a missing picture ends the run with its run-time error on the page;
#   4. (tests/web/test-page.js) the page by touch on an emulated phone, its
#      layout, Pause, scale, restart, screenshot and video capture, the
#      URL parameters it refuses, and many shots at one retrace.
# It builds the web folder (scripts/build-web.sh), installs the test's npm
# packages into tests/web/node_modules when the lock file changed, and runs
# tests/web/test-web.js, which runs the native programs of BUILD_DIR for the
# reference pictures and names the step that fails.
#
# Usage: scripts/test-web.sh [BUILD_DIR]   (default: build)
# CHROMIUM=/path/to/browser chooses another Chromium than the one on PATH.
set -Eeuo pipefail
trap 'echo "test-web: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "test-web: $tool is missing" >&2; exit 1; }
done
if [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
  echo "test-web: chromium is missing (Debian package chromium, or set CHROMIUM)" >&2
  exit 1
fi
if [ ! -x scripts/build-web.sh ] && [ ! -f scripts/build-web.sh ]; then
  echo "test-web: scripts/build-web.sh is missing: the web folder cannot be built" >&2
  exit 1
fi

echo "test-web: building the web folder"
if ! timeout 900 bash scripts/build-web.sh >"$build/build-web.log" 2>&1; then
  echo "test-web: scripts/build-web.sh failed:" >&2
  tail -n 30 "$build/build-web.log" >&2
  exit 1
fi
web=build/web
[ -f "$web/tankfield.html" ] || { echo "test-web: $web/tankfield.html was not built" >&2; exit 1; }

bash tests/web/npm-install.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/web" "$work/page"
# The two halves run side by side, each with a browser of its own; the
# page's controls' output comes after the rest.
# PICTURES=DIR keeps the phone layout's screenshots there (docs/ has them).
pictures=()
[ -n "${PICTURES:-}" ] && pictures=(--pictures "$PICTURES")
timeout 300 node tests/web/test-page.js --build "$build" --web "$web" --work "$work/page" "${pictures[@]}" \
  >"$work/page.log" 2>&1 &
page=$!
status=0
timeout 300 node tests/web/test-web.js --build "$build" --web "$web" --work "$work/web" || status=$?
wait "$page" || status=$?
cat "$work/page.log"
exit "$status"
