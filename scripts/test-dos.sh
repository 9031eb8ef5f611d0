#!/usr/bin/env bash
# The DOS build checked against a PC we did not write: DOSBox (Debian's
# package; its VBE BIOS, S3 adapter, mouse driver and DOS are someone
# else's work) runs build/dos/TANKFIEL.EXE and HLSTEST.EXE, our host runs
# the same programs headless on the captured DOSBox adapter profile, and
# the drawing area of every video dump must be the same byte for byte.
#
#   1. tankfield, seed 7, keys so that it starts, moves 6, 8, 4, 2, fires
#      once with the starting aim and ends (Esc, one key): one run per
#      stage, each run's last dump (taken just before the return to text
#      mode) is the picture after that stage.
#   2. hlstest through its modes with clicks only (no mouse motion): the
#      dump taken before each mode set holds the previous mode's picture.
#   3. Mouse smoke test: a right-button drag in tankfield moves the view,
#      and DOSBox's screen then shows the terrain from the display start
#      the drag should reach, as the host's video memory holds it; a drag
#      back past the corner brings the first view back; hlstest ends with
#      exit code 0 (from step 2).
#   4. Missing data: tankfield without one of its pictures ends with
#      "Runtime error 002 at ....", exit code 2; without the folder of
#      pictures with error 3; the same line as on the host.
#   5. Test hooks that cannot work: a SEED out of range (64), a KEYS that
#      is a device (66), a VIDEODUMP that cannot be written whole (74: a
#      missing folder, a file-size limit, a full disk where a mount
#      namespace can be had) end tankfield with a message.
#
# Each DOS program runs under RUNDOS.COM (scripts/dos/rundos.s, assembled
# here with the DOS build's clang and ld), which keeps its standard error
# and its exact exit code in files.
#
# Keys reach the DOS programs through the BIOS keyboard buffer: the DOS
# platform layer pushes the keys of the file named by KEYS (2 bytes a key:
# character, scan code) at start-up, so a run needs no X server and its
# input cannot race the program. The mouse has no such way in: clicks and
# drags come from xdotool on an X server of our own (Xvfb), DOSBox with
# autolock=false, every button held 0.2 s so that DOSBox sees it.
#
# Usage: scripts/test-dos.sh [BUILD_DIR]   (default: build; the DOS folder
# is BUILD_DIR/dos unless TEST_DOS_DIR names another; TEST_DOS_KEEP=1 keeps
# the work folder with every dump, conf and log for a look)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
step="start"
fail() {
  echo "test-dos: FAILED in step '$step': $*" >&2
  exit 1
}
trap 'echo "test-dos: step '"'"'$step'"'"': line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR

[ -d "${1:-build}" ] || fail "no build folder '${1:-build}': build the native programs first (./dev build)"
build=$(cd "${1:-build}" && pwd)
dos_dir=${TEST_DOS_DIR:-$build/dos}
adapter=$source_dir/tests/fixtures/vbe/dosbox-s3-2mb.bin
tankfield=$build/bin/tankfield
hlstest=$build/bin/hlstest
dumpcmp=$build/tools/dumpcmp
seed=7
dosbox_seconds=60  # a DOSBox run that takes longer is stuck

step="tools"
for tool in dosbox Xvfb xdotool import compare timeout clang ld; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./dev installs it)"
done
for f in "$tankfield" "$hlstest" "$dumpcmp"; do
  [ -x "$f" ] || fail "$f is missing: build the native programs first (./dev build)"
done
step="DOS folder"
for f in TANKFIEL.EXE HLSTEST.EXE CURSEUR.BMP IMAGES; do
  [ -e "$dos_dir/$f" ] ||
    fail "$dos_dir/$f is missing: the DOS build did not run or is switched off (see docs/dos.md)"
done

work=$(mktemp -d)
xvfb_pid=""
dosbox_pid=""
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${TEST_DOS_KEEP:-}" ]; then echo "test-dos: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
started=$(date +%s)

step="RUNDOS.COM"
clang --target=i386-pc-none-elf -m16 -c scripts/dos/rundos.s -o "$work/rundos.o" ||
  fail "scripts/dos/rundos.s does not assemble"
ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start "$work/rundos.o" -o "$work/RUNDOS.COM" ||
  fail "RUNDOS.COM does not link"

# Seconds since the last call, for the timing of each part.
lap_start=$started
lap() {
  local now
  now=$(date +%s)
  echo "test-dos: $1 took $((now - lap_start)) s"
  lap_start=$now
}

# ------------------------------------------------------------------ DOSBox

# The folder DOSBox mounts as C: for run NAME: a copy of the DOS folder,
# with DUMP\ for the video dumps.
prepare_drive() {  # name -> prints the folder
  local drive=$work/$1/c
  mkdir -p "$work/$1"
  cp -r "$dos_dir" "$drive"
  mkdir -p "$drive/DUMP"
  echo "$drive"
}

# The DOS commands of a run: the environment hooks, then the program under
# RUNDOS.COM (scripts/dos/rundos.s), which keeps its standard error in
# ERR.TXT and its exit code in RC.TXT; DOSBox's shell can do neither.
write_batch() {  # drive, program, keys (yes/no)
  local drive=$1 program=$2 keys=$3
  cp "$work/RUNDOS.COM" "$drive/RUNDOS.COM"
  {
    echo "set SEED=$seed"
    echo "set VIDEODUMP=C:\\DUMP"
    [ "$keys" = yes ] && echo "set KEYS=C:\\KEYS.BIN"
    echo "RUNDOS.COM $program > OUT.TXT"
  } >"$drive/../commands"
}

write_conf() {  # drive -> prints the conf file
  local conf=$1/../dosbox.conf
  cat >"$conf" <<EOF
[sdl]
autolock=false
output=surface
[dosbox]
machine=svga_s3
vmemsize=2
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c "$1"
c:
EOF
  cat "$1/../commands" >>"$conf"
  echo exit >>"$conf"
  echo "$conf"
}

# KEYS.BIN from key names: 2 4 5 6 8 esc enter.
source scripts/lib/dos-keys.sh
write_keys() {  # file, keys...
  dos_keys "$@" || fail "KEYS.BIN for keys '${*:2}'"
}

# The exit code RUNDOS.COM recorded, or "none" when it recorded none.
exit_code_of() {  # drive
  if [ -s "$1/RC.TXT" ]; then tr -dc '0-9' <"$1/RC.TXT"; else echo none; fi
}

# A DOSBox run without a display (SDL's dummy video driver): keys only.
run_dosbox_headless() {  # name, program, keys... -> sets drive
  local name=$1 program=$2
  shift 2
  drive=$(prepare_drive "$name")
  write_keys "$drive/KEYS.BIN" "$@"
  write_batch "$drive" "$program" yes
  local conf
  conf=$(write_conf "$drive")
  if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$dosbox_seconds" \
      dosbox -conf "$conf" >"$work/$name/dosbox.log" 2>&1; then
    tail -5 "$work/$name/dosbox.log" >&2 || true
    fail "DOSBox did not end by itself within ${dosbox_seconds} s (program stuck waiting for input?)"
  fi
}

# ------------------------------------------------------------- X and mouse

start_xvfb() {
  local fd_file=$work/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$fd_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$fd_file" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  export DISPLAY=":$(tr -dc '0-9' <"$fd_file")"
}

# DOSBox in a window on the X server, in the background.
start_dosbox_window() {  # name, program -> sets drive
  local name=$1 program=$2
  drive=$(prepare_drive "$name")
  write_batch "$drive" "$program" no
  local conf
  conf=$(write_conf "$drive")
  # DOSBox (SDL 1.2, autolock=false) takes buttons only once the pointer
  # has moved over its window. The pointer waits outside and moves in as
  # soon as the window is there: long before the program's first mouse
  # reset, which clears that motion. After that it moves only in a drag.
  xdotool mousemove 1200 1000
  SDL_AUDIODRIVER=dummy timeout -k 5 "$dosbox_seconds" dosbox -conf "$conf" \
    >"$work/$name/dosbox.log" 2>&1 &
  dosbox_pid=$!
  timeout 20 xdotool search --sync --name '^DOSBox' >/dev/null || fail "no DOSBox window came up"
  xdotool mousemove 20 20
}

# Waits for the DOSBox run started last to end; fails when it does not.
wait_dosbox() {
  local status=0
  wait "$dosbox_pid" || status=$?
  dosbox_pid=""
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "DOSBox did not end within ${dosbox_seconds} s"
}

dosbox_running() { [ -n "$dosbox_pid" ] && kill -0 "$dosbox_pid" 2>/dev/null; }

click() {  # button
  xdotool mousedown "$1"
  sleep 0.2
  xdotool mouseup "$1"
}

# Waits until FILE exists; false when DOSBox ends first or time runs out.
wait_for() {  # file, seconds
  local i
  for i in $(seq $(($2 * 10))); do
    [ -e "$1" ] && return 0
    dosbox_running || break
    sleep 0.1
  done
  [ -e "$1" ]
}

shot() {  # file: the X screen's picture
  timeout 20 import -window root "$1"
}

# Pixels that differ between two pictures.
pixels_differing() {  # a, b
  timeout 20 compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | tr -dc "0-9" || true
}

# Takes pictures until three in a row, 0.5 s apart, are the same: the
# program has finished drawing. False when it does not settle.
wait_settled() {  # file, seconds
  local i same=0 last=$work/settle.png
  shot "$last"
  for i in $(seq $(($2 * 2))); do
    sleep 0.5
    shot "$1"
    if [ "$(pixels_differing "$1" "$last")" = 0 ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
      cp "$1" "$last"
    fi
  done
  return 1
}

# Waits until FILE has BYTES bytes; false when DOSBox ends first or time
# runs out.
wait_for_size() {  # file, bytes, seconds
  local i
  for i in $(seq $(($3 * 10))); do
    [ -e "$1" ] && [ "$(stat -c %s "$1")" -ge "$2" ] && return 0
    dosbox_running || break
    sleep 0.1
  done
  return 1
}

# ------------------------------------------------------------ native host

native_run() {  # name, program, script text -> sets native (dump folder)
  native=$work/$1/native
  mkdir -p "$native"
  printf '%s' "$3" >"$work/$1/script.txt"
  local code=0
  "$2" --headless --adapter "$adapter" --seed "$seed" --script "$work/$1/script.txt" \
    --video-dump "$native" >"$work/$1/native.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || { cat "$work/$1/native.log" >&2; fail "the native run ended with exit code $code"; }
}

last_dump() {  # folder
  local last
  last=$(ls "$1" | grep -E '^VMEM[0-9]+\.BIN$' | sort | tail -1 || true)
  [ -n "$last" ] || fail "no video dump in $1"
  echo "$1/$last"
}

# Dumps that differ are kept in BUILD_DIR/test-dos-failed for a look.
failures=0
kept=$build/test-dos-failed
rm -rf "$kept"
compare_area() {  # label, mode, native dump, DOSBox dump, dumpcmp options...
  local label=$1 mode=$2 a=$3 b=$4
  shift 4
  if ! "$dumpcmp" --adapter "$adapter" --mode "$mode" --label "$label" "$@" "$a" "$b"; then
    failures=$((failures + 1))
    mkdir -p "$kept"
    cp "$a" "$kept/$label-host.bin"
    cp "$b" "$kept/$label-dosbox.bin"
  fi
}

# --------------------------------------------------------------- 1. tankfield

# Each stage: the keys after start-up; Esc and one more key end the run.
stages=("start:" "move6:6" "move8:6 8" "move4:6 8 4" "move2:6 8 4 2" "crater:6 8 4 2 5")
for entry in "${stages[@]}"; do
  name=tankfield-${entry%%:*}
  read -r -a keys <<<"${entry#*:}"
  step="$name (DOSBox)"
  run_dosbox_headless "$name" TANKFIEL.EXE "${keys[@]}" esc enter
  code=$(exit_code_of "$drive")
  [ "$code" = 0 ] || { cat "$drive/ERR.TXT" >&2 2>/dev/null || true; fail "TANKFIEL.EXE ended with exit code $code"; }
  step="$name (host)"
  script=""
  for key in "${keys[@]}" esc enter; do script+="key $key"$'\n'; done
  native_run "$name" "$tankfield" "$script"
  step="$name (compare)"
  a=$(last_dump "$native")
  b=$(last_dump "$drive/DUMP")
  [ "$(basename "$a")" = "$(basename "$b")" ] ||
    fail "the host wrote dumps up to $(basename "$a"), DOSBox up to $(basename "$b")"
  compare_area "$name" 111 "$a" "$b" --line-bytes 3120 --rows 601
done
lap "tankfield (${#stages[@]} stages)"

# ------------------------------------------------- 2. hlstest, and the mouse

step="Xvfb"
start_xvfb

step="hlstest (DOSBox)"
mapfile -t modes < <("$dumpcmp" --adapter "$adapter" --modes)
[ "${#modes[@]}" -gt 0 ] || fail "the catalogue of $adapter has no direct-colour mode"
start_dosbox_window hlstest HLSTEST.EXE
for i in "${!modes[@]}"; do
  # VMEM(i).BIN comes just before mode i is set; its drawing takes a
  # moment, and a click during it would be missed: a click that brings
  # no next dump is repeated.
  this=$(printf '%s/DUMP/VMEM%03d.BIN' "$drive" "$i")
  next=$(printf '%s/DUMP/VMEM%03d.BIN' "$drive" $((i + 1)))
  wait_for "$this" 30 || fail "mode ${modes[$i]}h never came (no $(basename "$this"))"
  sleep 1
  for attempt in 1 2 3 4 5 6; do
    click 1
    wait_for "$next" 2 && break
  done
  [ -e "$next" ] || fail "clicks did not take hlstest past mode ${modes[$i]}h"
done
wait_dosbox
code=$(exit_code_of "$drive")
[ "$code" = 0 ] || fail "HLSTEST.EXE ended with exit code $code"
hlstest_drive=$drive

step="hlstest (host)"
script=""
for _ in "${modes[@]}"; do script+=$'wait 5\npress left\nwait 5\nrelease left\n'; done
native_run hlstest "$hlstest" "$script"
step="hlstest (compare)"
for i in "${!modes[@]}"; do
  dump=$(printf 'VMEM%03d.BIN' $((i + 1)))
  [ -e "$native/$dump" ] || fail "the host wrote no $dump"
  compare_area "hlstest-${modes[$i]}" "${modes[$i]}" "$native/$dump" "$hlstest_drive/DUMP/$dump"
done
lap "hlstest (${#modes[@]} modes)"

# The view's picture against what the host's start-up dump holds at the
# display start the drag should have reached: DOSBox counts one mickey per
# pixel of pointer motion, and tankfield moves the view one pixel a mickey.
start_dump=$(last_dump "$work/tankfield-start/native")
check_view() {  # screenshot, start x, start y
  "$dumpcmp" --adapter "$adapter" --mode 111 --line-bytes 3120 --label "tankfield view" \
    --view "$1" --start "$2,$3" "$start_dump" ||
    fail "DOSBox does not show the terrain from ($2, $3) as the host's video memory holds it"
}
drag() {  # steps, dx, dy: the right button held while the pointer moves
  xdotool mousedown 3
  sleep 0.2
  for _ in $(seq "$1"); do
    xdotool mousemove_relative -- "$2" "$3"
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 3
}

step="tankfield drag (DOSBox)"
start_dosbox_window tankfield-drag TANKFIEL.EXE
# The dump before mode 111h is written whole: the mode set and the drawing
# follow at once, and the picture is still only after the drawing.
wait_for_size "$drive/DUMP/VMEM000.BIN" $((2 * 1024 * 1024)) 30 || fail "tankfield did not start"
wait_settled "$work/drag-a.png" 30 || fail "the terrain picture never settled"
check_view "$work/drag-a.png" 0 0
drag 10 20 10
wait_settled "$work/drag-b.png" 10 || fail "the view did not settle after the drag"
moved=$(pixels_differing "$work/drag-a.png" "$work/drag-b.png")
[ "${moved:-0}" -gt 10000 ] || fail "a right-button drag did not move the view ($moved pixels changed)"
check_view "$work/drag-b.png" 200 100
drag 10 -60 -30  # past the top-left corner: the view stops at (0, 0)
wait_settled "$work/drag-c.png" 10 || fail "the view did not settle after the drag back"
check_view "$work/drag-c.png" 0 0
xdotool key Escape
sleep 0.5
xdotool key Return
wait_dosbox
code=$(exit_code_of "$drive")
[ "$code" = 0 ] || fail "TANKFIEL.EXE ended with exit code $code after the drag"
echo "test-dos: a drag of (200, 100) moved the view to (200, 100) ($moved pixels changed), the drag back to (0, 0)"
lap "tankfield drag"

# ------------------------------------------------------------ 4. missing data

# A missing picture is a file not found (2), a missing folder a path not
# found (3); on DOS as on the host, with the same report line.
for entry in "IMAGES/MER.IMG:2" "IMAGES:3"; do
  missing=${entry%%:*}
  expected=${entry##*:}
  name=missing-$expected
  step="$name (DOSBox, without $missing)"
  drive=$(prepare_drive "$name")
  rm -rf "${drive:?}/$missing"
  write_keys "$drive/KEYS.BIN" esc enter
  write_batch "$drive" TANKFIEL.EXE yes
  conf=$(write_conf "$drive")
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$dosbox_seconds" \
    dosbox -conf "$conf" >"$work/$name/dosbox.log" 2>&1 || fail "DOSBox did not end by itself"
  code=$(exit_code_of "$drive")
  [ "$code" = "$expected" ] || fail "TANKFIEL.EXE ended with exit code $code, not $expected"
  dos_report=$(tr -d '\r' <"$drive/ERR.TXT")
  grep -qE "^Runtime error 00$expected at .+\.\$" <<<"$dos_report" ||
    fail "no 'Runtime error 00$expected at ....' line on its standard error: '$dos_report'"
  step="$name (host, without $missing)"
  data=$work/$name/data
  cp -r "$build/data" "$data"
  rm -rf "$(find "$data" -ipath "$data/$missing" | head -1)"
  code=0
  "$tankfield" --headless --data "$data" --seed "$seed" >/dev/null 2>"$work/$name/host.txt" || code=$?
  [ "$code" = "$expected" ] || fail "the host's tankfield ended with exit code $code, not $expected"
  # The program's own line; the host's hint about the data folder follows it.
  [ "$(head -1 "$work/$name/host.txt")" = "$dos_report" ] ||
    fail "the reports differ: '$dos_report' on DOS, '$(head -1 "$work/$name/host.txt")' on the host"
done
lap "missing data"

# ------------------------------------------------ 5. hooks that cannot work

# A hook that cannot do its work ends the program with a message and the
# native program's exit code for the same fault: a SEED out of its range
# (64, as --seed), a KEYS that is a device (66: it would wait for someone
# to type), a VIDEODUMP that cannot be written whole (74; what was written
# is removed). Each run has keys that end the game, so a hook that lets
# the program go on shows as exit code 0.
hook_seconds=20  # a run stuck reading the console ends here
hook_wrapper=()  # a command that runs DOSBox (a limit)
run_hooks() {  # name, set command... -> sets drive, code, said
  local name=$1 conf
  shift
  drive=$(prepare_drive "$name")
  write_keys "$drive/KEYS.BIN" esc enter
  cp "$work/RUNDOS.COM" "$drive/RUNDOS.COM"
  { printf '%s\n' "$@"; echo "RUNDOS.COM TANKFIEL.EXE > OUT.TXT"; } >"$drive/../commands"
  conf=$(write_conf "$drive")
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$hook_seconds" \
    "${hook_wrapper[@]}" dosbox -conf "$conf" >"$work/$name/dosbox.log" 2>&1 || true
  code=$(exit_code_of "$drive")
  said=$(tr -d '\r' <"$drive/ERR.TXT" 2>/dev/null || true)
}
expect_hook() {  # code, words said
  [ "$code" = "$1" ] || fail "TANKFIEL.EXE ended with exit code $code, not $1 (said: '$said')"
  grep -qF -- "$2" <<<"$said" || fail "TANKFIEL.EXE said '$said', not '$2'"
}
hook_cases=(
  "seed-above|64|bad value '4294967303' for SEED (a number from 0 to 4294967295)|set SEED=4294967303"
  "seed-not-a-number|64|bad value '7x' for SEED|set SEED=7x"
  "seed-twenty-digits|64|for SEED|set SEED=00000000000000000007"
  "keys-con|66|KEYS='CON' is a device, not a file|set KEYS=CON"
  "keys-nul|66|KEYS='C:\\NUL' is a device, not a file|set KEYS=C:\\NUL"
  "dump-no-folder|74|VIDEODUMP: cannot create C:\\NODIR\\VMEM000.BIN|set VIDEODUMP=C:\\NODIR"
)
for entry in "${hook_cases[@]}"; do
  IFS="|" read -r name expected words command <<<"$entry"
  step="hook $name (DOSBox)"
  sets=("$command")
  [[ $command == "set KEYS="* ]] || sets+=("set KEYS=C:\\KEYS.BIN")
  run_hooks "hook-$name" "${sets[@]}"
  expect_hook "$expected" "$words"
  [ -z "$(ls "$drive/DUMP")" ] || fail "dumps were written: $(ls "$drive/DUMP")"
done
# The edge of the range plays, and plays the seed the host plays.
step="hook seed-largest (DOSBox)"
run_hooks hook-seed-largest "set SEED=4294967295" "set KEYS=C:\\KEYS.BIN" "set VIDEODUMP=C:\\DUMP"
[ "$code" = 0 ] || fail "SEED=4294967295: exit code $code (said: '$said')"
native_seed=$work/hook-seed-largest/native
mkdir -p "$native_seed"
printf 'key esc\nkey enter\n' >"$work/hook-seed-largest/script.txt"
"$tankfield" --headless --adapter "$adapter" --seed 4294967295 --script "$work/hook-seed-largest/script.txt" \
  --video-dump "$native_seed" >/dev/null 2>&1 || fail "the host's tankfield refused --seed 4294967295"
compare_area seed-largest 111 "$(last_dump "$native_seed")" "$(last_dump "$drive/DUMP")" --line-bytes 3120 --rows 601
# A file-size limit on DOSBox (1 MB; SIGXFSZ ignored, so the write fails):
# the first dump (2 MB) cannot be written whole.
step="hook dump-cut-short (DOSBox)"
hook_wrapper=(bash -c 'trap "" XFSZ; ulimit -f 1024; exec "$@"' limit)
run_hooks hook-dump-cut-short "set KEYS=C:\\KEYS.BIN" "set VIDEODUMP=C:\\DUMP"
hook_wrapper=()
expect_hook 74 'VIDEODUMP: C:\DUMP\VMEM000.BIN cannot be written whole'
[ -z "$(ls "$drive/DUMP")" ] || fail "a dump cut short was left: $(ls -l "$drive/DUMP")"
# A full disk (DUMP\ a 3 MB file system of its own, where a mount namespace
# can be had): the first dump fits, the second, taken in mode 111h, does
# not; the program leaves the mode, says so and ends, the whole dump stays.
step="hook dump-disk-full (DOSBox)"
full_dump=$work/hook-dump-disk-full/c/DUMP
if unshare --mount --fork true 2>/dev/null && [ "$(id -u)" = 0 ]; then
  # What DUMP\ holds at the end is listed before the namespace goes.
  hook_wrapper=(unshare --mount --fork bash -c \
    'mount -t tmpfs -o size=3m none "$0" || exit; "$@"; ls "$0" >"$0/../../dump-list.txt"' "$full_dump")
  run_hooks hook-dump-disk-full "set KEYS=C:\\KEYS.BIN" "set VIDEODUMP=C:\\DUMP"
  hook_wrapper=()
  expect_hook 74 'VIDEODUMP: C:\DUMP\VMEM001.BIN cannot be written whole'
  listed=$(tr '\n' ' ' <"$work/hook-dump-disk-full/dump-list.txt")
  [ "$listed" = "VMEM000.BIN " ] || fail "the full disk held '$listed', not the first dump alone"
  full_dump_said="a full disk at the second dump: 74"
else
  full_dump_said="the full disk skipped (no mount namespace)"
fi
echo "test-dos: SEED out of range, KEYS a device, VIDEODUMP unwritable: refused with 64, 66, 74; $full_dump_said"
lap "hooks that cannot work"

# ------------------------------------------------------- 6. VBECAPT.EXE

# The capture tool reproduces the DOSBox fixture (VideoModePtr, bytes
# 16..19, aside: the other PCs point it into the caller's buffer).
step="VBECAPT (DOSBox)"
run_dosbox_headless vbecapt VBECAPT.EXE
[ -s "$drive/ADAPTER.BIN" ] || fail "VBECAPT.EXE wrote no ADAPTER.BIN"
differing=$({ cmp -l "$drive/ADAPTER.BIN" "$adapter" 2>&1 || true; } | awk '$1 < 17 || $1 > 20' | wc -l)
[ "$differing" -eq 0 ] || fail "VBECAPT.EXE's capture differs from $(basename "$adapter") in $differing bytes"
lap "VBECAPT"

step="result"
[ "$failures" -eq 0 ] || fail "$failures drawing areas differ (the dumps are kept in $kept)"
echo "test-dos: ${#stages[@]} tankfield stages and ${#modes[@]} hlstest modes the same in DOSBox and on the host;" \
  "drag, clicks and missing data as expected ($(($(date +%s) - started)) s)"
