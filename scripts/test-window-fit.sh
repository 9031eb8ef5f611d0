#!/usr/bin/env bash
# The window on desktops of other sizes (Xvfb at 1024 x 768 and 1920 x
# 1080): the scale it opens at without --scale, a mode larger than the
# desktop scaled down to fit and kept on screen, a work area smaller than
# the screen (panels), the frame of a real window manager (openbox), the
# keypad's scale keys, the settings file, and the title while tankfield's
# text screen waits for its last key. Each case looks at the window's
# geometry (xwininfo) and a picture of the screen (ImageMagick's import);
# KEEP=1 keeps the pictures.
#
# Usage: scripts/test-window-fit.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-window-fit: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
tankfield=$build/bin/tankfield
hlstest=$build/bin/hlstest

name=test-window-fit
source scripts/lib/xvfb.sh
x_needs Xvfb import convert compare xwininfo xprop xdotool

failures=0
check() {  # case, condition result (0 ok), message
  if [ "$2" -eq 0 ]; then echo "ok   $1: $3"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
wait_until() {  # seconds, command...
  local s=$1 i
  shift
  for i in $(seq $((s * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
# 0 when the condition came true within the time, else 1 (for check).
waited() { if wait_until "$@"; then echo 0; else echo 1; fi; }

# The program's window (its client window, inside a window manager's
# frame where one runs): id, "WxH+X+Y" on the screen, title.
window_id() { xwininfo -root -tree | grep -F "(\"$1\" " | head -n 1 | awk '{print $1}'; }
geometry() {
  local line
  line=$(xwininfo -root -tree | grep -F "(\"$1\" " | head -n 1 || true)
  [[ $line =~ ([0-9]+x[0-9]+)\+-?[0-9]+\+-?[0-9]+\ +\+(-?[0-9]+)\+(-?[0-9]+) ]] &&
    echo "${BASH_REMATCH[1]}+${BASH_REMATCH[2]}+${BASH_REMATCH[3]}"
}
title() { LC_ALL=C.UTF-8 xprop -id "$(window_id "$1")" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }
title_has() { title "$1" | grep -qF -- "$2"; }

# Start `program` in `dir` with a script; the process id in program_pid.
start() {  # dir, program path, script, options...
  local dir=$1 path=$2 script=$3
  shift 3
  mkdir -p "$dir"
  printf '%s\n' "$script" >"$dir/script.txt"
  (cd "$dir" && exec "$path" --script script.txt --seed 7 "$@" >"$dir/out.log" 2>&1) &
  program_pid=$!
}
stop() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# The window's part of the X screen against the program's own shot, made
# the window's size (nearest pixel, as the window scales): the share of
# pixels that differ by more than a 5- or 6-bit channel's rounding.
# Scaled down, the two pick their pixels with other phases: a bound, not 0.
differing() {  # case, program, shot.png, geometry, bound (per cent)
  local case=$1 program=$2 shot=$3 geometry=$4 bound=$5 screen size ae total share
  screen=$work/$case-screen.png
  size=${geometry%%+*}
  sleep 0.5
  import -window root "$screen"
  convert "$screen" -crop "$geometry" +repage "$work/$case-window.png"
  convert "$shot" -sample "${size}!" "$work/$case-expected.png"
  ae=$(compare -metric AE -fuzz 3% "$work/$case-window.png" "$work/$case-expected.png" null: 2>&1 || true)
  ae=${ae%% *}
  total=$(( ${size%x*} * ${size#*x} ))
  share=$(awk -v a="$ae" -v t="$total" 'BEGIN { printf "%.2f", a * 100 / t }')
  awk -v s="$share" -v b="$bound" 'BEGIN { exit !(s <= b) }'
  check "$case-picture" $? "the window's picture is the display's at $size: $share % of its pixels differ (at most $bound %)"
}

# Nine clicks take hlstest from 640 x 480 to its first 1280 x 1024 mode.
clicks=""
for _ in $(seq 9); do clicks+=$'press left\nwait 3\nrelease left\nwait 40\n'; done
tank_script=$'wait 60\nshot shot.png\nwait 100000'
big_script=$'wait 30\nshot small.png\n'"$clicks"$'wait 30\nshot big.png\nwait 100000'

# ---------------------------------------------------- 1920 x 1080, bare
x_start 1920x1080
echo "test-window-fit: X display $DISPLAY (1920x1080, no window manager)"

dir=$work/wide-tankfield
start "$dir" "$tankfield" "$tank_script"
check wide-open "$(waited 30 geometry_is tankfield "1280x960+320+60")" "1920x1080: tankfield opens at scale 2, centred ($(geometry tankfield))"
check wide-title "$(waited 10 title_has tankfield "scale 2")" "the title says scale 2 ($(title tankfield))"
wait_until 30 test -s "$dir/shot.png"
differing wide "tankfield" "$dir/shot.png" "1280x960+320+60" 0
# The keypad's scale keys with Ctrl; with Ctrl+Alt the X server keeps them.
id=$(window_id tankfield)
xdotool key --window "$id" ctrl+KP_Subtract
check keypad-down "$(waited 10 geometry_is tankfield "640x480+640+300")" "Ctrl+keypad minus: scale 1 about the same centre ($(geometry tankfield))"
xdotool key --window "$id" ctrl+KP_Add
check keypad-up "$(waited 10 geometry_is tankfield "1280x960+320+60")" "Ctrl+keypad plus: scale 2 again ($(geometry tankfield))"
xdotool key --window "$id" ctrl+KP_Add
check keypad-bound "$(waited 5 title_has tankfield "scale 2 is the largest that fits")" "and no further than fits ($(title tankfield))"
stop

# --scale still forces a scale, lowered to what fits.
dir=$work/wide-forced
start "$dir" "$tankfield" "$tank_script" --scale 1
check wide-forced "$(waited 30 geometry_is tankfield "640x480+640+300")" "--scale 1 opens at scale 1 ($(geometry tankfield))"
stop
dir=$work/wide-too-large
start "$dir" "$tankfield" "$tank_script" --scale 3
check wide-lowered "$(waited 30 geometry_is tankfield "1280x960+320+60")" "--scale 3 is lowered to 2, which fits 1080 lines ($(geometry tankfield))"
grep -q "scale 3 does not fit the desktop (1920x1080) with 640x480: using 2" "$dir/out.log"
check wide-lowered-said $? "and says so: $(head -n 1 "$dir/out.log")"
stop

# hlstest's 1280 x 1024 modes fit at scale 1; the window stays on screen.
dir=$work/wide-hlstest
start "$dir" "$hlstest" "$big_script"
wait_until 30 test -s "$dir/big.png"
check wide-big-mode "$(waited 10 geometry_is hlstest "1280x1024+320+28")" "1920x1080: hlstest's 1280x1024 mode at scale 1, on screen ($(geometry hlstest))"
stop

# The settings file: its scale and capture folder, the command line over it.
config=$work/config
mkdir -p "$config/tankfield" "$work/captures"
printf '# a test\nscale = 1\ncapture-dir = %s\n' "$work/captures" >"$config/tankfield/settings.conf"
dir=$work/settings
XDG_CONFIG_HOME=$config start "$dir" "$tankfield" "$tank_script"
check settings-scale "$(waited 30 geometry_is tankfield "640x480+640+300")" "scale = 1 in the settings file: 640x480 ($(geometry tankfield))"
xdotool key --window "$(window_id tankfield)" ctrl+F5
check settings-capture-dir "$(waited 10 test -s "$work/captures/tankfield-0001.png")" "Ctrl+F5 writes into the settings file's capture-dir ($(ls "$work/captures" | tr '\n' ' '))"
stop
XDG_CONFIG_HOME=$config start "$dir" "$tankfield" "$tank_script" --scale 2
check settings-command-line "$(waited 30 geometry_is tankfield "1280x960+320+60")" "--scale 2 wins over the file ($(geometry tankfield))"
stop
printf 'scale = 1\nfullscreen = maybe\n' >"$config/tankfield/settings.conf"
XDG_CONFIG_HOME=$config start "$dir" "$tankfield" "$tank_script"
check settings-bad-defaults "$(waited 30 geometry_is tankfield "1280x960+320+60")" "a bad settings file: the defaults (scale 2, $(geometry tankfield))"
grep -qF "tankfield: settings file '$config/tankfield/settings.conf' line 2: bad value 'maybe' for 'fullscreen' (yes or no); going on with the defaults" "$dir/out.log"
check settings-bad-message $? "the message names the file and the line: $(head -n 1 "$dir/out.log")"
stop

# After Esc, tankfield's text screen waits for a key: the title says so.
dir=$work/end
start "$dir" "$tankfield" $'wait 60\nkey esc\nwait 100000'
wait_until 30 title_has tankfield "text 80×25"
check end-title "$(waited 10 title_has tankfield "press a key to end")" "after Esc: $(title tankfield)"
# (The program ends at the key's press: xdotool's release finds no window.)
xdotool key --window "$(window_id tankfield)" a 2>/dev/null || true
code=0
wait_until 10 bash -c "! kill -0 $program_pid 2>/dev/null" || code=1
check end-key $code "a key ends it"
stop

kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true

# ----------------------------------------------------- 1024 x 768, bare
# (-noreset: the root window's properties stay when the last client goes.)
x_start 1024x768 -noreset
echo "test-window-fit: X display $DISPLAY (1024x768, no window manager)"
dir=$work/small-tankfield
start "$dir" "$tankfield" "$tank_script"
check small-open "$(waited 30 geometry_is tankfield "640x480+192+144")" "1024x768: tankfield opens at scale 1, centred ($(geometry tankfield))"
wait_until 30 test -s "$dir/shot.png"
differing small "tankfield" "$dir/shot.png" "640x480+192+144" 0
stop

dir=$work/small-hlstest
start "$dir" "$hlstest" "$big_script"
wait_until 30 test -s "$dir/big.png"
check small-big-mode "$(waited 10 geometry_is hlstest "960x768+32+0")" "hlstest's 1280x1024 mode scaled down to 960x768, on screen ($(geometry hlstest))"
check small-big-title "$(waited 5 title_has hlstest "scale 0.75")" "the title says so ($(title hlstest))"
differing small-big "hlstest" "$dir/big.png" "960x768+32+0" 2
stop

# Panels: a work area of 1024 x 704 from line 24 (_NET_WORKAREA, as a
# desktop with a top and a bottom panel sets it).
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 24, 1024, 704"
dir=$work/panels
start "$dir" "$hlstest" "$big_script"
wait_until 30 test -s "$dir/big.png"
check panels-big-mode "$(waited 10 geometry_is hlstest "880x704+72+24")" "work area 1024x704+0+24: the 1280x1024 mode at 880x704 inside it ($(geometry hlstest))"
stop
xprop -root -remove _NET_WORKAREA

# A window manager's frame: the title bar counts too.
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"
  dir=$work/framed
  start "$dir" "$hlstest" "$big_script"
  wait_until 30 test -s "$dir/big.png"
  sleep 1
  id=$(window_id hlstest)
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  g=$(geometry hlstest)
  size=${g%%+*}
  w=${size%x*} h=${size#*x}
  rest=${g#*+}
  x=${rest%+*} y=${rest#*+}
  [ "$top" -gt 0 ] && [ $((y - top)) -ge 0 ] && [ $((x - left)) -ge 0 ] &&
    [ $((y + h + bottom)) -le 768 ] && [ $((x + w + right)) -le 1024 ] &&
    [ $((w * 1024)) -eq $((h * 1280)) -o $((w * 1024 - h * 1280)) -lt 1280 ] && [ $((w * 1024 - h * 1280)) -gt -1280 ]
  check framed-big-mode $? "under openbox (frame left $left, right $right, top $top, bottom $bottom): the 1280x1024 mode at $g, frame and all on the screen, its shape kept"
  import -window root "$work/framed-screen.png"
  stop
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
else
  echo "test-window-fit: openbox missing: the window manager's frame is not tried"
fi

if [ "$failures" -ne 0 ]; then
  echo "test-window-fit: $failures failure(s)"
  exit 1
fi
echo "test-window-fit: the window fits 1920x1080 and 1024x768 desktops, panels and a frame counted"
