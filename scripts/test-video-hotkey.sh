#!/usr/bin/env bash
# The window's recording hotkey on an X server of its own (Xvfb): tankfield
# in a window, Ctrl+Shift+F5 (xdotool) begins a recording and the title
# says so, the right button held with mouse motion scrolls the view, the
# hotkey ends the recording and the title says where it went, and the file
# plays in ffmpeg with frames that differ (the scrolling). Ctrl+Alt+F5
# itself cannot be sent here: with the default keyboard map the X server
# takes Ctrl+Alt+F1..F12 (a console switch) before any window sees them.
#
# Usage: scripts/test-video-hotkey.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-video-hotkey: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb xdotool xwininfo ffprobe; do
  command -v "$tool" >/dev/null || { echo "test-video-hotkey: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 141 180); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "test-video-hotkey: no X display could be started" >&2; exit 1; }

fail() { echo "test-video-hotkey: $*" >&2; exit 1; }
title() { xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p'; }
wait_title() {  # text
  for _ in $(seq 50); do
    title | grep -qF "$1" && return 0
    sleep 0.1
  done
  fail "the title never showed '$1' (it shows '$(title)')"
}

cd "$work"
"$build/game/tankfield" --seed 1 --scale 1 >stdout.txt 2>stderr.txt &
program_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -tree | awk '/"tankfield/ {print $1; exit}')
  [ -n "$window" ] && title | grep -q "16-bit" && break
  sleep 0.1
done
[ -n "$window" ] || fail "no tankfield window"
xdotool windowfocus --sync "$window"

xdotool key ctrl+shift+F5
wait_title "recording tankfield-video-0001.png"
# Capture the mouse with a click, then scroll with the right button held.
xdotool mousemove --window "$window" 320 240 click 1
sleep 0.3
xdotool mousedown 3
for _ in $(seq 20); do
  xdotool mousemove_relative -- 8 2
  sleep 0.03
done
xdotool mouseup 3
sleep 0.3
xdotool key ctrl+shift+F5
wait_title "recorded tankfield-video-0001.png"
xdotool key ctrl+F9
wait "$program_pid" || fail "tankfield ended with $? ($(cat stderr.txt))"
program_pid=""

[ -f tankfield-video-0001.png ] || fail "no recording written ($(cat stderr.txt))"
grep -q "recording tankfield-video-0001.png: .* retraces" stderr.txt || fail "no summary: $(cat stderr.txt)"
frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 tankfield-video-0001.png)
[ "${frames:-0}" -ge 3 ] || fail "the recording holds $frames frame(s); the scrolling should have given more"
[ "$(ls)" = "$(printf 'stderr.txt\nstdout.txt\ntankfield-video-0001.png\nxvfb.log')" ] || fail "files left: $(ls)"
echo "test-video-hotkey: a recording begun and ended with the hotkey holds $frames frames; the title followed it"
