#!/usr/bin/env bash
# The README's examples work as written:
#   1. every command of its ```sh blocks that runs a program (./dev run,
#      build/bin/tankfield, build/bin/hlstest, build/tools/imgconv)
#      runs headless and exits with 0: a window example gets --headless
#      (its script plays the same on virtual time), an interactive one
#      --headless and a script that ends the program. They run in a
#      folder of their own that links the clone's demos/, build/, data/ and
#      tests/, so what they write stays there;
#   2. ./dev run keeps the caller's folder: a script, a data folder and a
#      shot named relative to it mean what they say there;
#   3. every picture and demo the README names is there, every demo in
#      demos/ is named, and the start-up pictures are what the program
#      shows now (scripts/make-doc-pictures.sh makes them).
# Commands that build, test, install or serve (./dev test, ./dev web,
# cmake, cpack, dpkg) are listed as not run: scripts/test-install.sh and
# the other stages cover them.
#
# Usage: scripts/test-readme.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-readme: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-readme: FAIL: $*"; exit 1; }

# A script that ends each program from its start.
printf 'wait 5\nkey esc\nwait 2\nkey enter\n' >"$work/end-tankfield.txt"
printf 'wait 5\n' >"$work/end-hlstest.txt"
for _ in $(seq 12); do printf 'press left\nwait 2\nrelease left\nwait 3\n' >>"$work/end-hlstest.txt"; done

# ---------------------------------------------------- 1. the examples
examples=$work/examples
mkdir -p "$examples"
ln -s "$root/dev" "$examples/dev"
for f in demos data tests; do ln -s "$root/$f" "$examples/$f"; done
ln -s "$build" "$examples/build"
ran=0
skipped=()
while IFS= read -r line; do
  command=$(sed -E 's/[[:space:]]+#.*$//; s/[[:space:]]+$//' <<<"$line")
  [ -n "$command" ] || continue
  case "$command" in
    "./dev run"*) program=tankfield ;;
    build/bin/tankfield*) program=tankfield ;;
    build/bin/hlstest*) program=hlstest ;;
    build/tools/imgconv*) program=imgconv ;;
    *) skipped+=("$command"); continue ;;
  esac
  run=$command
  if [ "$program" != imgconv ] && ! grep -qE -- '--(help|version)' <<<"$command"; then
    grep -q -- '--headless' <<<"$command" || run="$run --headless"
    grep -q -- '--script' <<<"$command" || run="$run --script $work/end-$program.txt"
  fi
  code=0
  (cd "$examples" && timeout -k 5 300 bash -c "$run") >"$work/out.txt" 2>&1 || code=$?
  [ "$code" = 0 ] || fail "'$command' (run as '$run') ended with $code: $(tail -5 "$work/out.txt")"
  ran=$((ran + 1))
done < <(awk '/^```sh$/ {inside = 1; next} /^```/ {inside = 0} inside' README.md)
[ "$ran" -gt 0 ] || fail "no program example found in README.md"
printf 'not run here: %s\n' "${skipped[@]}"
echo "test-readme: $ran README examples exited with 0 (${#skipped[@]} that build, test, install or serve not run here)"

# ------------------------------------------ 2. ./dev run keeps the folder
caller=$work/caller
mkdir -p "$caller"
cp demos/start-shots.txt "$caller/my-shots.txt"
cp -r "$build/data" "$caller/my-data"
# The clone's own start.png (the README's demo, run there, makes one) as it
# was before: the run from the other folder must leave it so.
before=$(stat -c '%s %Y %i' "$root/start.png" 2>/dev/null || echo none)
(cd "$caller" && "$root/dev" run --headless --seed 1 --script my-shots.txt --data my-data) \
  >"$work/out.txt" 2>&1 || fail "./dev run from another folder: $(tail -5 "$work/out.txt")"
[ -s "$caller/start.png" ] && [ -s "$caller/terrain.png" ] ||
  fail "./dev run did not write its shots into the caller's folder"
[ "$(stat -c '%s %Y %i' "$root/start.png" 2>/dev/null || echo none)" = "$before" ] ||
  fail "./dev run wrote start.png into the clone"
# Run from the clone itself, as the README shows it, the shots stay out of git.
[ "$(git -C "$root" check-ignore start.png terrain.png tankfield-0001.png tankfield-video-0001.png | wc -l)" = 4 ] ||
  fail "the demo's shots or the window's captures written in the clone are not ignored by .gitignore"
# With nothing to build, ./dev run prints only what the program does.
(cd "$caller" && "$root/dev" run --version) >"$work/quiet.txt" 2>&1
grep -qxE 'tankfield [0-9.]+' "$work/quiet.txt" && ! grep -vqxE 'tankfield [0-9.]+' "$work/quiet.txt" ||
  fail "./dev run with nothing to build said more than the program: $(cat "$work/quiet.txt")"
echo "test-readme: ./dev run took its script, data folder and shots relative to the caller's folder"

# ------------------------------------------ 3. what the README names
for picture in $(grep -oE '\]\(docs/[^)]+\.png\)' README.md | sed 's/^](//; s/)$//'); do
  [ -s "$picture" ] || fail "README.md shows $picture, which is not there"
done
for demo in $(grep -oE 'demos/[A-Za-z0-9_.-]+\.txt' README.md | sort -u); do
  [ -s "$demo" ] || fail "README.md names $demo, which is not there"
done
for demo in demos/*.txt; do
  grep -qF "$demo" README.md || fail "$demo is not named in README.md"
done
cmp -s "$caller/start.png" docs/tankfield-start.png ||
  fail "docs/tankfield-start.png is not what tankfield shows at start (scripts/make-doc-pictures.sh)"
cmp -s "$caller/terrain.png" docs/tankfield-terrain.png ||
  fail "docs/tankfield-terrain.png is not tankfield's terrain at start (scripts/make-doc-pictures.sh)"
echo "test-readme: the README's pictures and demos are there, and its start-up pictures are the program's"
