#!/usr/bin/env bash
# Both programs in a real SDL window on an X server of their own (Xvfb).
# Each case runs a program from a script that takes a picture of the
# emulated display (`shot emu.png`) and then leaves the screen alone for a
# few seconds, while this test takes the X server's own picture of the
# screen (ImageMagick's `import -window root`), cuts the window out of it
# and compares it with emu.png scaled by the window's scale, pixel for
# pixel. Xvfb has MIT-SHM, so that is the window's own present
# (host/window/x11_present.h); the last case runs on an Xvfb without it.
#
# In 15- and 16-bit modes both pictures are reduced to the mode's 5:5:5 or
# 5:6:5 bits before the comparison: the emulated display and SDL may widen
# 5 and 6 bits to 8 differently (bit copying or rounding), and neither is
# wrong. 24- and 32-bit modes compare the full 8 bits.
#
# Usage: scripts/test-window.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
# A step that fails unexpectedly says which one, rather than ending quietly.
trap 'echo "test-window: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
tankfield=$build/bin/tankfield
hlstest=$build/bin/hlstest
screen_w=1280
screen_h=1024

name=test-window
source scripts/lib/xvfb.sh
x_needs Xvfb import convert identify

start_xvfb() { x_start "${screen_w}x${screen_h}"; }

wait_for_file() {  # file, seconds
  local i
  for i in $(seq $(($2 * 10))); do
    [ -s "$1" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$1" ]
}

# Where the window's picture lies on the screen: from xwininfo when the X
# utilities are there, else centred, where the window back-end puts a
# window on a screen without a window manager.
window_geometry() {  # program, width, height -> "WxH+X+Y"
  if command -v xwininfo >/dev/null; then
    local line
    line=$(xwininfo -root -tree | grep -F "(\"$1\" " | head -n 1 || true)
    if [[ $line =~ ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+\ +\+(-?[0-9]+)\+(-?[0-9]+) ]]; then
      echo "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}"
      return
    fi
  fi
  echo "${2}x${3}+$(((screen_w - $2) / 2))+$(((screen_h - $3) / 2))"
}

# The numbers of a picture as plain PPM, one a line, without the header.
ppm_values() {  # image, extra convert arguments...
  local image=$1
  shift
  convert "$image" "$@" -depth 8 -compress none ppm:- | tr -s ' \n' '\n\n' | grep -v '^$' | tail -n +5
}

failures=0

# The window's title names the program and the mode (needs xprop).
check_title() {  # case, program, expected title
  command -v xprop >/dev/null && command -v xwininfo >/dev/null || return 0
  local id title
  id=$(xwininfo -root -tree | grep -F "(\"$2\" " | head -n 1 | awk '{print $1}' || true)
  title=""
  [ -n "$id" ] && title=$(LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME 2>/dev/null |
                            sed -n 's/^[^"]*"\(.*\)"$/\1/p' || true)
  if [ "$title" = "$3" ]; then
    echo "ok   $1: title \"$title\""
  else
    echo "FAIL $1: title \"$title\", expected \"$3\""
    failures=$((failures + 1))
  fi
}

# Whether the part `geometry` of a picture of the X screen equals emu.png
# scaled by `scale`, in the mode's bits; prints the first differences.
same_pixels() {  # screen.png, geometry WxH+X+Y, emu.png, scale, bits
  local screen=$1 geometry=$2 emu=$3 scale=$4 bits=$5
  local size=${geometry%%+*}
  local w=${size%x*} h=${size#*x}
  # Divisors that keep the mode's bits of each channel.
  local dr=1 dg=1 db=1
  case $bits in
    15) dr=8 dg=8 db=8 ;;
    16) dr=8 dg=4 db=8 ;;
  esac
  paste <(ppm_values "$screen" -crop "$geometry" +repage) <(ppm_values "$emu" -sample "$((scale * 100))%") |
    awk -v w="$w" -v h="$h" -v dr="$dr" -v dg="$dg" -v db="$db" '
      BEGIN { d[0] = dr; d[1] = dg; d[2] = db }
      {
        c = (NR - 1) % 3
        if (int($1 / d[c]) != int($2 / d[c])) {
          bad++
          if (bad <= 5) {
            p = int((NR - 1) / 3)
            printf "  pixel (%d, %d) channel %d: window %d, display %d\n", p % w, int(p / w), c, $1, $2
          }
        }
        n++
      }
      END {
        if (n != w * h * 3) printf "  %d values compared, expected %d\n", n, w * h * 3
        if (bad > 0 || n != w * h * 3) { printf "  %d values differ\n", bad; exit 1 }
      }'
}

# One picture: the X screen against emu.png. The frame of the shot's
# retrace reaches the screen within a moment; on a busy machine that moment
# can be long, so the X picture is taken again (within the script's pause)
# before a difference counts. AT, when set, is where on the screen the
# picture lies (else the window is the picture).
compare_shot() {  # case, program, scale, bits, emu.png
  local name=$1 program=$2 scale=$3 bits=$4 emu=$5
  local size w h geometry attempt result=""
  size=$(identify -format '%w %h' "$emu")
  w=$(( ${size% *} * scale ))
  h=$(( ${size#* } * scale ))
  for attempt in 1 2 3 4; do
    sleep 1
    import -window root "$work/$name-screen.png"
    geometry=${AT:-$(window_geometry "$program" "$w" "$h")}
    if [ "${geometry%%+*}" != "${w}x${h}" ]; then
      result="  the window is ${geometry%%+*}, expected ${w}x${h}"
      continue
    fi
    if result=$(same_pixels "$work/$name-screen.png" "$geometry" "$emu" "$scale" "$bits"); then
      echo "ok   $name: window at $geometry matches the emulated display ($bits-bit, scale $scale)"
      return
    fi
  done
  echo "FAIL $name: the window differs from the emulated display ($bits-bit, scale $scale)"
  echo "$result"
  failures=$((failures + 1))
}

# One run of a program: the script, then one comparison per `shot` line.
# A program that `ends` must end by itself with exit code 0; any other is
# stopped once its pictures are compared (a window run goes on after its
# script, as a person would go on playing). TITLE, when set, is the window
# title expected at the first shot.
run_case() {  # case, program path, ends|stop, scale, "bits bits ...", script, options...
  local name=$1 path=$2 ending=$3 scale=$4 bits_list=$5 script=$6 title=${TITLE:-}
  shift 6
  local program dir
  program=$(basename "$path")
  dir=$work/$name
  mkdir -p "$dir"
  printf '%s\n' "$script" >"$dir/script.txt"
  (cd "$dir" && exec "$path" --script script.txt --seed 7 --scale "$scale" "$@" \
    >"$dir/out.log" 2>&1) &
  program_pid=$!
  local shot=0 bits
  for bits in $bits_list; do
    shot=$((shot + 1))
    if ! wait_for_file "$dir/emu$shot.png" 60; then
      echo "FAIL $name: no emu$shot.png from $program"
      cat "$dir/out.log"
      failures=$((failures + 1))
      break
    fi
    if [ -n "$title" ] && [ "$shot" -eq 1 ]; then check_title "$name" "$program" "$title"; fi
    compare_shot "$name-$shot" "$program" "$scale" "$bits" "$dir/emu$shot.png"
  done
  local code=0
  [ "$ending" = stop ] && kill "$program_pid" 2>/dev/null
  wait "$program_pid" || code=$?
  [ "$ending" = stop ] && code=0
  program_pid=""
  if [ "$code" -ne 0 ]; then
    echo "FAIL $name: $program ended with exit code $code"
    cat "$dir/out.log"
    failures=$((failures + 1))
  fi
}

start_xvfb
echo "test-window: X display $DISPLAY (${screen_w}x${screen_h})"

# Pause after each shot: the test takes the X picture in this time.
pause="wait 300"

TITLE="tankfield — 640×480, 16-bit — scale 1 — click to capture the mouse" \
  run_case tankfield "$tankfield" ends 1 "16" "
wait 120
shot emu1.png
$pause
key esc
wait 30
key a"

# Scrolled (display start away from 0, 0) and twice the size.
run_case tankfield-scaled "$tankfield" ends 2 "16" "
wait 120
press right
move 90 40
wait 2
move 90 40
wait 2
release right
wait 10
shot emu1.png
$pause
key esc
wait 30
key a"

# hlstest's first three modes (15, 16 and 24 bits), pointer moved, each
# left by a click; the page flip between modes moves the display start.
click="press left
wait 3
release left
wait 60"
TITLE="hlstest — 640×480, 15-bit — scale 1 — click to capture the mouse" \
  run_case hlstest "$hlstest" stop 1 "15 16 24" "
wait 60
move 120 160
wait 10
shot emu1.png
$pause
$click
move 40 60
wait 10
shot emu2.png
$pause
$click
move 200 30
wait 10
shot emu3.png
$pause"

# Twice the size, where from one frame to the next only the lines about
# the moved pointer change: only those go to the X server, at twice their
# place; then a mode change.
run_case hlstest-scaled "$hlstest" stop 2 "15 16" "
wait 60
move 120 160
wait 10
move 40 60
wait 10
shot emu1.png
$pause
$click
move 200 30
wait 10
shot emu2.png
$pause"

# The 32-bit adapter: mode 112h with four bytes a pixel.
run_case hlstest-32 "$hlstest" stop 1 "32" "
wait 60
$click
$click
move 80 80
wait 10
shot emu1.png
$pause" --adapter truecolour32

# ---------------------------------------------------------------------
# The window's own controls on a bare X server (no window manager), driven
# with xdotool: scale hotkeys, full screen and back, pause; stop signals;
# the window module; a headless run without SDL.

check() {  # case, condition result (0 ok), message
  if [ "$2" -eq 0 ]; then echo "ok   $1: $3"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

window_id() { xwininfo -root -tree | grep -F '("tankfield" ' | head -n 1 | awk '{print $1}'; }
window_size() { xwininfo -root -tree | grep -F '("tankfield" ' | head -n 1 | grep -o '[0-9]*x[0-9]*+-\?[0-9]*+-\?[0-9]*' | head -n 1; }
window_title() { LC_ALL=C.UTF-8 xprop -id "$(window_id)" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
wait_until() {  # seconds, command...
  local s=$1 i
  shift
  for i in $(seq $((s * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
size_is() { [ "$(window_size)" = "$1" ]; }
title_has() { window_title | grep -qF -- "$1"; }

controls=$work/controls
mkdir -p "$controls"
if command -v xdotool >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null; then
  # Two shots 300 retraces apart; a pause between them holds the second.
  printf 'wait 120\nshot one.png\nwait 300\nshot two.png\nwait 100000\n' >"$controls/script.txt"
  (cd "$controls" && exec "$tankfield" --script script.txt --seed 7 --scale 1 >"$controls/out.log" 2>&1) &
  program_pid=$!
  wait_until 30 size_is "640x480+320+272"
  check controls-start $? "window 640x480 centred ($(window_size))"
  id=$(window_id)
  xdotool key --window "$id" ctrl+alt+equal
  wait_until 10 size_is "1280x960+0+32"
  check scale-up $? "Ctrl+Alt+plus: scale 2, 1280x960 about the same centre ($(window_size))"
  wait_until 5 title_has "scale 2"
  check scale-title $? "the title shows scale 2 ($(window_title))"
  xdotool key --window "$id" ctrl+alt+equal
  wait_until 5 title_has "scale 2 is the largest that fits"
  check scale-bound $? "a third step stays at 2 and says so ($(window_title))"
  xdotool key --window "$id" ctrl+alt+minus
  wait_until 10 size_is "640x480+320+272"
  check scale-down $? "Ctrl+Alt+minus: back to 640x480 where it was ($(window_size))"
  xdotool key --window "$id" alt+Return
  wait_until 10 size_is "${screen_w}x${screen_h}+0+0"
  check fullscreen $? "Alt+Enter without a window manager covers the screen ($(window_size))"
  wait_for_file "$controls/one.png" 30 || true
  import -window root "$controls/full.png"
  # 640x480 at scale 2 in 1280x1024: black bands of 32 lines above and below.
  band=$(convert "$controls/full.png" -crop 1280x32+0+0 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
  inside=$(convert "$controls/full.png" -crop 1280x960+0+32 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
  [ "$band" = 0 ] && [ "$inside" != 0 ]
  check fullscreen-picture $? "the picture at scale 2 between black bands (band $band, picture $inside)"
  xdotool key --window "$id" alt+Return
  wait_until 10 size_is "640x480+320+272"
  check fullscreen-back $? "Alt+Enter again: the window where it was ($(window_size))"
  wait_for_file "$controls/one.png" 30 || true
  xdotool key --window "$id" Pause
  wait_until 5 title_has "PAUSED"
  check pause-title $? "Pause: the title says so ($(window_title))"
  sleep 7  # more than the 300 retraces to the second shot
  [ ! -e "$controls/two.png" ]
  check pause-holds $? "while paused virtual time stands: no second shot after 7 s"
  xdotool key --window "$id" Pause
  wait_for_file "$controls/two.png" 15
  check pause-resumes $? "Pause again: the play goes on to the second shot"
  xdotool key --window "$id" ctrl+F5
  wait_until 5 title_has "screenshot $controls/tankfield-0001.png"
  check screenshot-title $? "Ctrl+F5: the title says where the picture went ($(window_title))"
  grep -qF "screenshot '$controls/tankfield-0001.png'" "$controls/out.log"
  check screenshot-console $? "and so does the console"
  # The picture after each change of the window's size, drawn anew at the
  # new scale (the screen at rest since the second shot).
  xdotool key --window "$id" ctrl+alt+equal
  wait_until 10 size_is "1280x960+0+32" || true
  compare_shot controls-scale-2 tankfield 2 16 "$controls/two.png"
  xdotool key --window "$id" alt+Return
  wait_until 10 size_is "${screen_w}x${screen_h}+0+0" || true
  AT=1280x960+0+32 compare_shot controls-fullscreen tankfield 2 16 "$controls/two.png"
  xdotool key --window "$id" alt+Return
  wait_until 10 size_is "1280x960+0+32" || true
  xdotool key --window "$id" ctrl+alt+minus
  wait_until 10 size_is "640x480+320+272" || true
  compare_shot controls-scale-1 tankfield 1 16 "$controls/two.png"
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
else
  echo "test-window: xdotool, xwininfo or xprop missing: the controls are not tried"
fi

# Stop signals end a window run as a headless one (128 + the signal),
# with the recording written whole.
for sig in TERM INT; do
  dir=$work/signal-$sig
  mkdir -p "$dir"
  printf 'wait 100000\n' >"$dir/script.txt"
  (cd "$dir" && exec "$tankfield" --script script.txt --seed 7 --record play.txt >"$dir/out.log" 2>&1) &
  program_pid=$!
  sleep 3
  kill -s "$sig" "$program_pid"
  code=0
  wait "$program_pid" || code=$?
  program_pid=""
  expected=$((128 + $(kill -l "$sig")))
  [ "$code" -eq "$expected" ]
  check "signal-$sig" $? "SIG$sig: exit code $code, expected $expected"
  grep -q "stopped by SIG$sig" "$dir/play.txt" 2>/dev/null
  check "signal-$sig-record" $? "SIG$sig: the recording is written to its end"
done

# No display: our message comes first (no library's complaint before it),
# exit code 69.
no_display_case() {  # case, env arguments...
  local name=$1 code=0
  shift
  env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$@" "$tankfield" --seed 1 \
    >"$work/$name.log" 2>&1 || code=$?
  [ "$code" -eq 69 ] && head -n 1 "$work/$name.log" | grep -q '^tankfield: cannot open a window: no display'
  check "$name" $? "exit $code, first line \"$(head -n 1 "$work/$name.log")\""
}
no_display_case no-display -u DISPLAY
no_display_case dead-display DISPLAY=:4242
no_display_case dead-display-bad-runtime DISPLAY=:4242 XDG_RUNTIME_DIR=/nonexistent

# The window module: a program without it says so and exits with 69; a
# headless run loads no SDL.
cp "$tankfield" "$work/lonely-tankfield"
code=0
"$work/lonely-tankfield" --seed 1 >"$work/lonely.log" 2>&1 || code=$?
[ "$code" -eq 69 ] && grep -q "window module libtankfield-window.so is missing" "$work/lonely.log"
check module-missing $? "without the module: exit $code, \"$(head -n 1 "$work/lonely.log")\""
printf 'wait 2\nkey esc\nwait 2\nkey enter\n' >"$work/quick.txt"
LD_DEBUG=files "$tankfield" --headless --seed 1 --script "$work/quick.txt" 2>"$work/ld.log" >/dev/null
! grep -q "libSDL2" "$work/ld.log"
check headless-no-sdl $? "a headless run loads no SDL ($(grep -c 'file=' "$work/ld.log") library look-ups)"

# An X server without MIT-SHM (as a display over the network is): the
# window presents through SDL's window surface, the same pictures.
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
x_start "${screen_w}x${screen_h}" -extension MIT-SHM
run_case tankfield-no-shm "$tankfield" ends 2 "16" "
wait 120
press right
move 90 40
wait 2
release right
wait 10
shot emu1.png
$pause
key esc
wait 30
key a"

if [ "$failures" -ne 0 ]; then
  echo "test-window: $failures failure(s)"
  exit 1
fi
echo "test-window: all window pictures match"
