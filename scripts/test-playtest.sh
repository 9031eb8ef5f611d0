#!/usr/bin/env bash
# A long randomized game of tankfield, headless, in the sanitizer build:
# a generated input script of thousands of actions (moves towards every
# edge of the map and into sea and trees, aims at every azimuth and at the
# launch-speed limits, shots that leave the map in all directions,
# scrolling to every limit with one or both buttons held), then Esc and
# one key. It passes when the game ends with exit code 0 and nothing at
# all on standard error (no sanitizer report, no run-time error).
#
#   PLAYTEST_SEED     seed of the script and of the game (default: from the clock)
#   PLAYTEST_ACTIONS  number of actions (default 3000)
#   PLAYTEST_BUILD    build folder with bin/tankfield (default build-asan)
#
# Replay a failure: PLAYTEST_SEED=<the printed seed> scripts/test-playtest.sh
# (the script is kept in <build>/playtest/).
set -euo pipefail
cd "$(dirname "$0")/.."

seed=${PLAYTEST_SEED:-$(( $(date +%s) % 1000000 ))}
actions=${PLAYTEST_ACTIONS:-3000}
build=${PLAYTEST_BUILD:-build-asan}
program="$build/bin/tankfield"

if [ ! -x "$program" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTANKFIELD_SANITIZE=ON \
    -DTANKFIELD_BENCH=OFF >/dev/null
  cmake --build "$build" --target tankfield >/dev/null
fi

out="$build/playtest"
mkdir -p "$out"
script="$out/playtest-$seed.txt"

awk -v seed="$seed" -v actions="$actions" '
function pick(n) { return int(rand() * n) }
function waitfor(n) { print "wait " n }
# A run of moves in one direction: long runs reach every edge of the map
# from anywhere on it, and walk into sea and trees on the way. The BIOS
# buffer holds 15 keys, so a retrace passes after every 10.
function moves(   key, n, i) {
  key = substr("2468", pick(4) + 1, 1)
  n = pick(5) == 0 ? 40 + pick(90) : 1 + pick(8)
  for (i = 1; i <= n; i++) {
    print "key " key
    if (i % 10 == 0) waitfor(1)
  }
  waitfor(1 + pick(3))
}
# Left button held: turn by dx / 2 degrees and change the speed by dy / 4
# per aim step; the speed is driven to its limits 1 and 30 now and then.
function aim(   steps, i, dy, r) {
  print "press left"
  waitfor(1)
  steps = 1 + pick(4)
  for (i = 0; i < steps; i++) {
    r = pick(6)
    dy = r == 0 ? 200 + pick(400) : (r == 1 ? -(200 + pick(400)) : pick(81) - 40)
    print "move " (pick(1441) - 720) " " dy
    waitfor(1 + pick(2))
  }
  print "release left"
  waitfor(1)
}
# A shot; long flights leave the map. The game reads no keys meanwhile.
function fire() {
  print "key 5"
  waitfor(100)
}
# Right button held (with the left one now and then): far motions hit the
# limits of the display start on every side.
function scroll(   both, n, i, dx, dy) {
  both = pick(3) == 0
  if (both) print "press left"
  print "press right"
  waitfor(1)
  n = 1 + pick(4)
  for (i = 0; i < n; i++) {
    dx = pick(3) == 0 ? (pick(2) ? 5000 : -5000) : pick(401) - 200
    dy = pick(3) == 0 ? (pick(2) ? 3000 : -3000) : pick(201) - 100
    print "move " dx " " dy
    waitfor(1 + pick(2))
  }
  print "release right"
  if (both) print "release left"
  waitfor(1)
}
BEGIN {
  srand(seed)
  print "# tankfield play test, seed " seed ", " actions " actions"
  waitfor(2)
  for (a = 0; a < actions; a++) {
    r = pick(20)
    if (r < 8) moves()
    else if (r < 13) aim()
    else if (r < 16) { aim(); fire() }
    else if (r < 17) fire()
    else if (r < 19) scroll()
    else { print "move " (pick(201) - 100) " " (pick(201) - 100); print "key x"; waitfor(1) }
  }
  waitfor(2)
  print "key esc"
  waitfor(5)
  print "key a"
}' > "$script"

echo "play test: seed $seed, $actions actions, $(grep -vc '^#' "$script") script lines ($script)"
set +e
"$program" --headless --seed "$seed" --linger 600 --script "$script" \
  >"$out/stdout.txt" 2>"$out/stderr.txt"
code=$?
set -e
if [ "$code" -ne 0 ] || [ -s "$out/stderr.txt" ]; then
  echo "play test FAILED: exit code $code (seed $seed)"
  head -50 "$out/stderr.txt"
  exit 1
fi
rm -f "$script"
echo "play test passed"
