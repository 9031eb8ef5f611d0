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
name=test-video-hotkey
source scripts/lib/xvfb.sh
x_needs Xvfb xdotool xwininfo ffprobe
x_start 1280x1024

fail() { echo "test-video-hotkey: $*" >&2; exit 1; }
title() { xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p'; }
wait_title() {  # text
  for _ in $(seq 50); do
    title | grep -qF "$1" && return 0
    sleep 0.1
  done
  fail "the title never showed '$1' (it shows '$(title)')"
}

# The default animated PNG, then H.264 as --video-format chooses it, then
# VP9 as the settings file chooses it with its capture folder, each in a
# folder of its own.
for format in png mp4 webm; do
  mkdir -p "$work/$format"
  cd "$work/$format"
  where=""
  format_option=(--video-format "$format")
  if [ "$format" = webm ]; then
    where=$work/$format/captures/
    mkdir -p "$where" "$work/$format/config/tankfield"
    printf 'video-format = %s\ncapture-dir = %s\n' "$format" "$where" >"$work/$format/config/tankfield/settings.conf"
    format_option=()
  fi
  XDG_CONFIG_HOME=$work/$format/config "$build/bin/tankfield" --seed 1 --scale 1 "${format_option[@]}" >stdout.txt 2>stderr.txt &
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
  wait_title "recording ${where}tankfield-video-0001.$format"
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
  wait_title "recorded ${where}tankfield-video-0001.$format"
  xdotool key ctrl+F9
  wait "$program_pid" || fail "tankfield ended with $? ($(cat stderr.txt))"
  program_pid=""

  [ -f "${where}tankfield-video-0001.$format" ] || fail "no recording written ($(cat stderr.txt))"
  grep -q "recording '${where}tankfield-video-0001.$format': .* retraces" stderr.txt || fail "no summary: $(cat stderr.txt)"
  frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "${where}tankfield-video-0001.$format")
  [ "${frames:-0}" -ge 3 ] || fail "the recording holds $frames frame(s); the scrolling should have given more"
  if [ -z "$where" ]; then
    [ "$(ls)" = "$(printf 'stderr.txt\nstdout.txt\ntankfield-video-0001.%s' "$format")" ] || fail "files left: $(ls)"
  else
    [ "$(ls "$where")" = "tankfield-video-0001.$format" ] || fail "files left in the capture folder: $(ls "$where")"
  fi
  echo "test-video-hotkey: a recording ($format) begun and ended with the hotkey holds $frames frames; the title followed it"
done
