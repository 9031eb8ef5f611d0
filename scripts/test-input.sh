#!/usr/bin/env bash
# Clicks shorter than a retrace from a real X server (Xvfb, xdotool): hlstest
# in a window with --record, taps whose press and release are sent together
# (well within one retrace), one of them a double tap; each must take
# hlstest to its next mode, be recorded as a press and, one retrace later,
# its release, and the recording must replay headless to the same
# screenshots byte for byte. Then 6,000 keys hlstest never reads, and
# clicks after them that must still arrive. Then the X server goes away
# under a recording play: the recording so far must be found under its
# name.
#
# Usage: scripts/test-input.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-input: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
hlstest=$build/bin/hlstest
data=$build/data

name=test-input
source scripts/lib/xvfb.sh
x_needs Xvfb xdotool
fail() {
  echo "test-input: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

start_xvfb() { x_start 1280x1024; }

# Starts hlstest recording into FILE in folder DIR and waits for its window.
start_hlstest() {  # dir, file
  (cd "$1" && exec "$hlstest" --record "$2" --seed 5 --scale 1 --data "$data") 2>"$work/program.log" &
  program_pid=$!
  xdotool search --sync --onlyvisible --class '^hlstest$' >/dev/null
  sleep 1
  # A click in the window captures the mouse; it is the host's own.
  xdotool mousemove 640 512 click 1
  sleep 0.5
}

start_xvfb
mkdir -p "$work/window" "$work/replay" "$work/lost"
record=$work/taps.txt
start_hlstest "$work/window" "$record"
for tap in "mousedown 1 mouseup 1" "mousedown 1 mouseup 1" "mousedown 1 mouseup 1 mousedown 1 mouseup 1"; do
  # shellcheck disable=SC2086  # the words are xdotool's commands
  xdotool $tap
  sleep 0.7
  xdotool key ctrl+F5
  sleep 0.5
done
xdotool key ctrl+F9
code=0
wait "$program_pid" || code=$?
program_pid=""
[ "$code" = 0 ] || fail "hlstest in the window exited with $code"

# Four presses, each released exactly one retrace later.
presses=$(grep -c '^press left$' "$record" || true)
[ "$presses" = 4 ] || fail "$presses presses recorded, 4 expected: $(cat "$record")"
pattern=$(awk '/^press left$/ { p = NR } p && NR == p + 1 { w = $0 } p && NR == p + 2 { print w "|" $0; p = 0 }' "$record" | sort -u)
[ "$pattern" = "wait 1|release left" ] || fail "a press not released one retrace later: $(cat "$record")"

shots=(hlstest-0001.png hlstest-0002.png hlstest-0003.png)
for shot in "${shots[@]}"; do
  [ -s "$work/window/$shot" ] || fail "no screenshot $shot"
done
cmp -s "$work/window/${shots[0]}" "$work/window/${shots[1]}" && fail "the first tap did not reach hlstest"
cmp -s "$work/window/${shots[1]}" "$work/window/${shots[2]}" && fail "the double tap did not reach hlstest"

code=0
(cd "$work/replay" && "$hlstest" --headless --script "$record" --seed 5 --linger 0 --data "$data") \
  2>"$work/replay.log" || code=$?
[ "$code" = 124 ] || fail "the replay exited with $code"
for shot in "${shots[@]}"; do
  cmp -s "$work/window/$shot" "$work/replay/$shot" || fail "$shot differs in the replay"
done
echo "test-input: 4 taps within a retrace reached hlstest, recorded and replayed: passed"

# A flood of keys hlstest never reads (6,000, beyond the 4,096 the key
# lane holds) while the left button is held: the release after it, and a
# click after that, must still reach the PC and the recording, the drop is
# said once on standard error and in the recording, and the recording
# replays.
mkdir -p "$work/flood" "$work/flood-replay"
flood=$work/flood.txt
start_hlstest "$work/flood" "$flood"
xdotool mousedown 1
sleep 0.5
keys=()
for _ in $(seq 6000); do keys+=(a); done
xdotool key --delay 0 "${keys[@]}"
sleep 1
xdotool mouseup 1
sleep 0.5
xdotool mousedown 1 mouseup 1
sleep 0.7
xdotool key ctrl+F5
sleep 0.5
xdotool key ctrl+F9
code=0
wait "$program_pid" || code=$?
program_pid=""
[ "$code" = 0 ] || fail "hlstest exited with $code after the flood of keys"
presses=$(grep -c '^press left$' "$flood" || true)
releases=$(grep -c '^release left$' "$flood" || true)
[ "$presses" = 2 ] && [ "$releases" = 2 ] ||
  fail "$presses presses and $releases releases recorded after the flood, 2 of each expected: $(grep -v '^key a$' "$flood")"
said=$(grep -c 'the program has not read the 4096 keys waiting' "$work/program.log" || true)
[ "$said" = 1 ] || fail "the dropped keys were said $said times on standard error: $(cat "$work/program.log")"
grep -q '^# the program has not read the 4096 keys waiting' "$flood" || fail "the recording does not say keys were dropped"
code=0
(cd "$work/flood-replay" && "$hlstest" --headless --script "$flood" --seed 5 --linger 0 --data "$data") \
  2>"$work/flood-replay.log" || code=$?
[ "$code" = 124 ] || fail "the replay of the flood exited with $code"
cmp -s "$work/flood/hlstest-0001.png" "$work/flood-replay/hlstest-0001.png" ||
  fail "the shot after the flood differs in the replay"
echo "test-input: 6000 unread keys, the held button released and a click after them arrived, said once: passed"

# The X server lost under a play: Xlib leaves with exit(); the recording
# so far is under its name.
lost=$work/lost.txt
start_hlstest "$work/lost" "$lost"
xdotool mousedown 1 mouseup 1
sleep 0.5
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
code=0
wait "$program_pid" || code=$?
program_pid=""
[ "$code" != 0 ] || fail "hlstest exited with 0 after losing its display"
[ -s "$lost" ] || fail "no recording after the display was lost (exit $code)"
grep -q '^press left$' "$lost" || fail "the press is missing from the recording: $(cat "$lost")"
grep -q '^# the host left before the program ended$' "$lost" || fail "the recording's end: $(cat "$lost")"
leftovers=$(find "$work" -maxdepth 1 -name 'lost.txt.*' | wc -l)
[ "$leftovers" = 0 ] || fail "a temporary file was left beside the recording"
echo "test-input: the display lost, the recording so far kept (exit $code): passed"
