#!/usr/bin/env bash
# The DOS build on a second PC we did not write: QEMU (Debian's
# qemu-system-i386, TCG) with SeaBIOS and SeaVGABIOS, booting FreeDOS from
# ../shared/freedos (or FREEDOS_DIR), the DOS folder on a FAT hard disk
# image, the results copied back with mtools (scripts/lib/freedos.sh).
# Without the FreeDOS parts it says so and skips.
#
#   1. tankfield's six stages (start, 6, 8, 4, 2, 5, as test-dos.sh has
#      them) on -vga std (16 MB) and -vga cirrus (4 MB) against the native
#      program on the captures qemu-stdvga-16mb.bin and qemu-cirrus-4mb.bin:
#      the drawing area and the whole of each run's last dump the same.
#      The start stage runs VBECAPT.EXE first: its capture is the fixture,
#      but for VideoModePtr (SeaVGABIOS copies the mode list into the
#      caller's buffer and points there).
#   2. hlstest through every mode of a 4 MB standard VGA (all twelve,
#      110h..11Bh) with CuteMouse, clicks through QEMU's monitor: every
#      mode's dump the same as the native program's on qemu-stdvga-4mb.bin,
#      which VBECAPT.EXE, run in the same boot, reproduces. SeaVGABIOS's
#      window function returns with interrupts off: without the platform
#      layer's mend the clicks never arrive.
#   3. Under JEMMEX (virtual 8086 mode) both programs refuse with their
#      real-mode-only message and exit code 1.
#   4. With CR0.EM set (x87 instructions trap, as on a PC without one whose
#      BIOS says so), tankfield gives its math coprocessor message and exit
#      code 1 instead of trapping on its first x87 instruction.
#
# Every QEMU boot runs at once (at most as many as there are cores).
# Usage: scripts/test-qemu.sh [BUILD_DIR]   (KEEP=1 keeps the work folder)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
name=test-qemu
source scripts/lib/freedos.sh
if ! freedos_found; then
  echo "$name: skipped: $(freedos_missing)"
  exit 0
fi
command -v qemu-system-i386 >/dev/null || { echo "$name: qemu-system-i386 is missing (./dev installs it)" >&2; exit 1; }
source scripts/lib/dos-runs.sh
trap 'echo "$name: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
dosrun_setup "${1:-build}"
fixtures=$source_dir/tests/fixtures/vbe
started=$(date +%s)
cores=$(nproc 2>/dev/null || echo 2)

declare -A vga=(
  [std]="-vga std"
  [cirrus]="-vga cirrus"
  [std4]="-vga none -device VGA,vgamem_mb=4"
)
declare -A capture=(
  [std]=$fixtures/qemu-stdvga-16mb.bin
  [cirrus]=$fixtures/qemu-cirrus-4mb.bin
  [std4]=$fixtures/qemu-stdvga-4mb.bin
)

# One boot that runs the DOS lines AUTOEXEC and ends; its results in
# $work/NAME/out and "ok" or why not in $work/NAME/status.
qemu_run() {  # name, seconds, autoexec, config, qemu options...
  local run=$1 seconds=$2 autoexec=$3 config=$4
  shift 4
  local dir=$work/$run
  freedos_floppy "$dir/a.img" "$autoexec" "$config"
  freedos_disk "$dir/disk.img" "$dir/c"
  if freedos_qemu "$seconds" "$dir/qemu.log" "$dir/a.img" "$dir/disk.img" "$@"; then
    echo ok >"$dir/status"
  else
    echo "QEMU did not end by itself within $seconds s ($(tail -1 "$dir/qemu.log" 2>/dev/null))" >"$dir/status"
  fi
  dosrun_results "$run" "$dir/disk.img"
  rm -f "$dir/disk.img"
}

# The capture VBECAPT.EXE wrote against a fixture, VideoModePtr (bytes
# 16..19 of the file) aside.
check_capture() {  # label, capture, fixture
  [ -s "$2" ] || dosrun_fail "$1: VBECAPT.EXE wrote no capture"
  local differing
  differing=$({ cmp -l "$2" "$3" 2>&1 || true; } | awk '$1 < 17 || $1 > 20' | wc -l)
  [ "$differing" -eq 0 ] ||
    dosrun_fail "$1: VBECAPT.EXE's capture differs from $(basename "$3") in $differing bytes besides VideoModePtr"
}

# ------------------------------------------------------------ 2. hlstest

# The screen as QEMU shows it, PPM: "P6 W H 255" and the pixels.
shot() {  # socket, file
  rm -f "$2"
  freedos_monitor "$1" "screendump $2" >/dev/null 2>&1 || true
  [ -s "$2" ]
}
shot_size() { head -c 20 "$1" | tr '\n' ' ' | awk '{ print $2 "x" $3 }'; }

# Shots 0.4 s apart until two in a row are the same, differ from BEFORE and
# have the size SIZE (any when empty): the next screen is drawn. False when
# none comes within SECONDS or QEMU ends.
wait_screen() {  # socket, before, size, seconds, result file
  local socket=$1 before=$2 size=$3 deadline=$(($(date +%s) + $4)) last=$5.last
  rm -f "$last"
  while [ "$(date +%s)" -lt "$deadline" ]; do
    kill -0 "$qemu_pid" 2>/dev/null || return 1
    sleep 0.4
    shot "$socket" "$5" || continue
    if [ -e "$last" ] && cmp -s "$5" "$last" && ! cmp -s "$5" "$before" &&
       { [ -z "$size" ] || [ "$(shot_size "$5")" = "$size" ]; }; then
      return 0
    fi
    cp "$5" "$last"
  done
  return 1
}

mode_size() {  # mode (hex): 110h..11Bh in threes of one size
  case $1 in
    110 | 111 | 112) echo 640x480 ;;
    113 | 114 | 115) echo 800x600 ;;
    116 | 117 | 118) echo 1024x768 ;;
    *) echo 1280x1024 ;;
  esac
}

hlstest_run() {
  local dir=$work/hlstest socket=$work/hlstest/monitor
  local c
  c=$(dosrun_folder hlstest)
  cp "$FREEDOS/CTMOUSE.EXE" "$c/"
  freedos_floppy "$dir/a.img" "CTMOUSE.EXE > NUL
VBECAPT.EXE ADAPTER.BIN
$(dosrun_batch HLSTEST.EXE)"
  freedos_disk "$dir/disk.img" "$c"
  freedos_qemu 600 "$dir/qemu.log" "$dir/a.img" "$dir/disk.img" ${vga[std4]} \
    -monitor "unix:$socket,server,nowait" &
  qemu_pid=$!
  local i=0 mode size status=ok
  : >"$dir/before.ppm"
  for mode in "${modes[@]}"; do
    size=$(mode_size "$mode")
    if ! wait_screen "$socket" "$dir/before.ppm" "$size" 240 "$dir/mode-$mode.ppm"; then
      status="mode ${mode}h never showed ($size)"
      break
    fi
    cp "$dir/mode-$mode.ppm" "$dir/before.ppm"
    # A click: the button held 0.3 s. One that brings no next screen
    # within 30 s is repeated.
    local attempt
    for attempt in 1 2 3; do
      freedos_monitor "$socket" "mouse_button 1" >/dev/null
      sleep 0.3
      freedos_monitor "$socket" "mouse_button 0" >/dev/null
      wait_screen "$socket" "$dir/before.ppm" "" 30 "$dir/after.ppm" && break
      kill -0 "$qemu_pid" 2>/dev/null || break
    done
    i=$((i + 1))
  done
  [ "$status" = ok ] && [ "$i" -lt "${#modes[@]}" ] && status="clicks took hlstest through $i modes only"
  if ! wait "$qemu_pid"; then
    [ "$status" = ok ] && status="QEMU did not end after the last mode"
  fi
  qemu_pid=""
  echo "$status" >"$dir/status"
  dosrun_results hlstest "$dir/disk.img"
  rm -f "$dir/disk.img"
}

mapfile -t modes < <("$dumpcmp" --adapter "${capture[std4]}" --modes)
[ "${#modes[@]}" -eq 12 ] || dosrun_fail "qemu-stdvga-4mb.bin offers ${#modes[@]} direct-colour modes, not 12"
hlstest_run >"$work/hlstest.log" 2>&1 &

# ------------------------------------------------------------ 3. JEMMEX

c=$(dosrun_folder jemmex)
cp "$FREEDOS/JEMMEX.EXE" "$c/"
qemu_run jemmex 300 "RUNDOS.COM TANKFIEL.EXE > OUT1.TXT
COPY RC.TXT RC1.TXT > NUL
RUNDOS.COM HLSTEST.EXE > OUT2.TXT" "FILES=20
DEVICE=C:\\JEMMEX.EXE NOEMS" ${vga[std]} >"$work/jemmex.log" 2>&1 &

# ------------------------------------------------------- 4. no x87 (EM)

c=$(dosrun_folder nox87)
# SETEM.COM: mov eax,cr0; or eax,4; mov cr0,eax; int 20h
printf '\x66\x0f\x20\xc0\x66\x83\xc8\x04\x66\x0f\x22\xc0\xcd\x20' >"$c/SETEM.COM"
qemu_run nox87 120 "SETEM.COM
RUNDOS.COM TANKFIEL.EXE > OUT.TXT" "FILES=20" ${vga[std]} >"$work/nox87.log" 2>&1 &

# ---------------------------------------------------------- 1. tankfield

for adapter in std cirrus; do
  for entry in "${dosrun_tankfield_stages[@]}"; do
    run=tankfield-$adapter-${entry%%:*}
    read -r -a keys <<<"${entry#*:}"
    c=$(dosrun_folder "$run")
    dosrun_keys "$c/KEYS.BIN" "${keys[@]}" esc enter
    batch=$(dosrun_batch TANKFIEL.EXE yes)
    [ "${entry%%:*}" = start ] && batch="VBECAPT.EXE ADAPTER.BIN > NUL
$batch"
    dosrun_limit "$cores"
    qemu_run "$run" 300 "$batch" "FILES=20" ${vga[$adapter]} >"$work/$run.log" 2>&1 &
  done
done

# The native runs meanwhile.
for adapter in std cirrus; do
  for entry in "${dosrun_tankfield_stages[@]}"; do
    run=tankfield-$adapter-${entry%%:*}
    read -r -a keys <<<"${entry#*:}"
    script=""
    for key in "${keys[@]}" esc enter; do script+="key $key"$'\n'; done
    dosrun_native "$run" "$tankfield" "${capture[$adapter]}" "$script"
  done
done
script=""
for _ in "${modes[@]}"; do script+=$'wait 5\npress left\nwait 5\nrelease left\n'; done
dosrun_native hlstest "$hlstest" "${capture[std4]}" "$script"

wait
booted=$(date +%s)

status_of() { cat "$work/$1/status" 2>/dev/null || echo "the run did not finish"; }

for adapter in std cirrus; do
  for entry in "${dosrun_tankfield_stages[@]}"; do
    run=tankfield-$adapter-${entry%%:*}
    [ "$(status_of "$run")" = ok ] || dosrun_fail "$run: $(status_of "$run")"
    code=$(dosrun_code "$run")
    [ "$code" = 0 ] || { cat "$work/$run/out/ERR.TXT" >&2 2>/dev/null || true; dosrun_fail "$run: TANKFIEL.EXE ended with exit code $code"; }
    a=$(dosrun_last "$work/$run/native")
    b=$(dosrun_last "$work/$run/out/DUMP")
    [ "$(basename "$a")" = "$(basename "$b")" ] ||
      dosrun_fail "$run: the host wrote dumps up to $(basename "$a"), QEMU up to $(basename "$b")"
    dosrun_compare "$run" "${capture[$adapter]}" 111 "$a" "$b" --line-bytes 3120 --rows 601
  done
  check_capture "VBECAPT on $adapter" "$work/tankfield-$adapter-start/out/ADAPTER.BIN" "${capture[$adapter]}"
done

[ "$(status_of hlstest)" = ok ] || { tail -5 "$work/hlstest.log" >&2; dosrun_fail "hlstest: $(status_of hlstest)"; }
code=$(dosrun_code hlstest)
[ "$code" = 0 ] || dosrun_fail "HLSTEST.EXE ended with exit code $code"
check_capture "VBECAPT on a 4 MB standard VGA" "$work/hlstest/out/ADAPTER.BIN" "${capture[std4]}"
for i in "${!modes[@]}"; do
  dump=$(printf 'VMEM%03d.BIN' $((i + 1)))
  [ -e "$work/hlstest/native/$dump" ] || dosrun_fail "hlstest: the host wrote no $dump"
  [ -e "$work/hlstest/out/DUMP/$dump" ] || dosrun_fail "hlstest: QEMU wrote no $dump"
  dosrun_compare "hlstest-${modes[$i]}" "${capture[std4]}" "${modes[$i]}" \
    "$work/hlstest/native/$dump" "$work/hlstest/out/DUMP/$dump"
done

[ "$(status_of jemmex)" = ok ] || dosrun_fail "JEMMEX: $(status_of jemmex)"
for entry in "TANKFIEL.EXE:OUT1.TXT:RC1.TXT" "HLSTEST.EXE:OUT2.TXT:RC.TXT"; do
  IFS=: read -r program out rc <<<"$entry"
  code=$(tr -dc '0-9' <"$work/jemmex/out/$rc" 2>/dev/null || echo none)
  [ -n "$code" ] || code=none
  [ "$code" = 1 ] || dosrun_fail "under JEMMEX $program ended with exit code $code, not 1"
  grep -q "This program runs in real mode only" "$work/jemmex/out/$out" 2>/dev/null ||
    dosrun_fail "under JEMMEX $program did not say it runs in real mode only"
done

[ "$(status_of nox87)" = ok ] || dosrun_fail "with CR0.EM set: $(status_of nox87) (the x87 check traps?)"
[ "$(dosrun_code nox87)" = 1 ] || dosrun_fail "with CR0.EM set TANKFIEL.EXE ended with exit code $(dosrun_code nox87), not 1"
grep -q "This program needs a math coprocessor" "$work/nox87/out/OUT.TXT" 2>/dev/null ||
  dosrun_fail "with CR0.EM set TANKFIEL.EXE did not say it needs a math coprocessor"

[ "$failures" -eq 0 ] || dosrun_fail "$failures dumps differ (both kept in $kept)"
echo "$name: ${#dosrun_tankfield_stages[@]} tankfield stages on std VGA and Cirrus and ${#modes[@]} hlstest modes" \
  "the same in QEMU and on the host, VBECAPT's captures the fixtures, JEMMEX refused, no x87 told" \
  "($(($(date +%s) - started)) s, the boots $((booted - started)) s)"
