#!/usr/bin/env bash
# The DOS build on the strict PC: Bochs (Debian's bochs, bochs-x and
# bochsbios) with the LGPL VGA BIOS 0.9c from ../shared/freedos (or
# FREEDOS_DIR), booting FreeDOS (scripts/lib/freedos.sh). Bochs enforces
# real-mode segment limits, which DOSBox and QEMU do not: a read past
# 64 KB without the unreal-mode switch is a fault there, logged as "read
# beyond limit". Its X display is the only one that takes 16-bit modes, so
# it runs under Xvfb. Without the FreeDOS parts it says so and skips.
#
#   1. VBECAPT.EXE on Bochs writes tests/fixtures/vbe/bochs-vgabios-0.9c-16mb.bin
#      (VideoModePtr aside: the BIOS copies the mode list into the caller's
#      buffer and points there).
#   2. tankfield's six stages (start, 6, 8, 4, 2, 5, as test-dos.sh has
#      them) against the native program on that capture: the drawing area
#      and the whole of each run's last dump the same, and no "read beyond
#      limit" in Bochs's log.
#   3. The control: the same build with the unreal-mode switch left out
#      (build/dos-check/NOUNREAL.EXE) is stopped at its first read beyond a
#      limit (Bochs's errors are fatal for this run), so the check is known
#      to catch a missing switch.
#
# Every Bochs runs at once (at most as many as there are cores), at 200
# million instructions a second of emulated time with no real-time sync.
# Usage: scripts/test-bochs.sh [BUILD_DIR]   (KEEP=1 keeps the work folder)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
name=test-bochs
source scripts/lib/freedos.sh
if ! freedos_found; then
  echo "$name: skipped: $(freedos_missing)"
  exit 0
fi
for tool in bochs Xvfb; do
  command -v "$tool" >/dev/null || { echo "$name: $tool is missing (./dev installs it)" >&2; exit 1; }
done
[ -f "$FREEDOS/vgabios-lgpl-0.9c.bin" ] || { echo "$name: no vgabios-lgpl-0.9c.bin in $FREEDOS" >&2; exit 1; }
source scripts/lib/dos-runs.sh
trap 'echo "$name: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
dosrun_setup "${1:-build}"
control=$build/dos-check/NOUNREAL.EXE
[ -f "$control" ] || dosrun_fail "$control is missing: the DOS build did not run"
fixture=$source_dir/tests/fixtures/vbe/bochs-vgabios-0.9c-16mb.bin
started=$(date +%s)
cores=$(nproc 2>/dev/null || echo 2)

# One X server for every Bochs window. The VGA BIOS offers only the modes
# that Bochs's X display can show whole: a screen larger than 1280 x 1024
# and its window frame gives all of them.
Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; dosrun_fail "Xvfb did not start"; }
export DISPLAY=":$(head -1 "$work/display")"

# One boot that runs the DOS lines AUTOEXEC and ends; its results in
# $work/NAME/out, "ok" or why not in $work/NAME/status, Bochs's log in
# $work/NAME/bochs.log.bochs.
bochs_run() {  # name, seconds, autoexec, bochsrc lines...
  local run=$1 seconds=$2 autoexec=$3
  shift 3
  local dir=$work/$run
  freedos_floppy "$dir/a.img" "$autoexec"
  freedos_disk "$dir/disk.img" "$dir/c"
  if freedos_bochs "$seconds" "$dir/bochs.log" "$dir/a.img" "$dir/disk.img" "$@"; then
    echo ok >"$dir/status"
  else
    echo "Bochs did not end by itself within $seconds s ($(grep -m1 -E '^[0-9]+[pe]\[' "$dir/bochs.log.bochs" 2>/dev/null))" >"$dir/status"
  fi
  dosrun_results "$run" "$dir/disk.img"
  rm -f "$dir/disk.img"
}
status_of() { cat "$work/$1/status" 2>/dev/null || echo "the run did not finish"; }
beyond_limit() {  # name: how many reads beyond a limit its Bochs logged
  local count
  count=$(grep -c "read beyond limit" "$work/$1/bochs.log.bochs" 2>/dev/null) || true
  echo "${count:-0}"
}

# ------------------------------------------------------------ the boots

c=$(dosrun_folder capture)
bochs_run capture 300 "VBECAPT.EXE ADAPTER.BIN > NUL" >"$work/capture.log" 2>&1 &

c=$(dosrun_folder control)
cp "$control" "$c/TANKFIEL.EXE"
dosrun_keys "$c/KEYS.BIN" esc enter
bochs_run control 300 "SET SEED=$seed
SET KEYS=C:\\KEYS.BIN
RUNDOS.COM TANKFIEL.EXE > OUT.TXT" "error: action=fatal" >"$work/control.log" 2>&1 &
control_pid=$!

for entry in "${dosrun_tankfield_stages[@]}"; do
  run=tankfield-${entry%%:*}
  read -r -a keys <<<"${entry#*:}"
  c=$(dosrun_folder "$run")
  dosrun_keys "$c/KEYS.BIN" "${keys[@]}" esc enter
  dosrun_limit "$cores"
  bochs_run "$run" 600 "$(dosrun_batch TANKFIEL.EXE yes)" >"$work/$run.log" 2>&1 &
done

# The native runs meanwhile.
for entry in "${dosrun_tankfield_stages[@]}"; do
  run=tankfield-${entry%%:*}
  read -r -a keys <<<"${entry#*:}"
  script=""
  for key in "${keys[@]}" esc enter; do script+="key $key"$'\n'; done
  dosrun_native "$run" "$tankfield" "$fixture" "$script"
done

# Bochs stops at the control's first error and waits on its X display for
# someone to read the message: the run ends here once the log has it.
for _ in $(seq 600); do
  kill -0 "$control_pid" 2>/dev/null || break
  [ "$(beyond_limit control)" -gt 0 ] && { dosrun_kill_tree "$control_pid"; break; }
  sleep 0.5
done
for pid in $(jobs -p); do
  [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = Xvfb ] || wait "$pid" || true
done
booted=$(date +%s)

# ------------------------------------------------------------ the checks

[ "$(status_of capture)" = ok ] || dosrun_fail "VBECAPT: $(status_of capture)"
capture=$work/capture/out/ADAPTER.BIN
[ -s "$capture" ] || dosrun_fail "VBECAPT.EXE wrote no capture on Bochs"
differing=$({ cmp -l "$capture" "$fixture" 2>&1 || true; } | awk '$1 < 17 || $1 > 20' | wc -l)
[ "$differing" -eq 0 ] ||
  dosrun_fail "VBECAPT.EXE's capture on Bochs differs from $(basename "$fixture") in $differing bytes besides VideoModePtr"

for entry in "${dosrun_tankfield_stages[@]}"; do
  run=tankfield-${entry%%:*}
  [ "$(status_of "$run")" = ok ] || dosrun_fail "$run: $(status_of "$run")"
  code=$(dosrun_code "$run")
  [ "$code" = 0 ] || { cat "$work/$run/out/ERR.TXT" >&2 2>/dev/null || true; dosrun_fail "$run: TANKFIEL.EXE ended with exit code $code"; }
  [ "$(beyond_limit "$run")" -eq 0 ] || dosrun_fail "$run: Bochs logged $(beyond_limit "$run") reads beyond a segment limit"
  a=$(dosrun_last "$work/$run/native")
  b=$(dosrun_last "$work/$run/out/DUMP")
  [ "$(basename "$a")" = "$(basename "$b")" ] ||
    dosrun_fail "$run: the host wrote dumps up to $(basename "$a"), Bochs up to $(basename "$b")"
  dosrun_compare "$run" "$fixture" 111 "$a" "$b" --line-bytes 3120 --rows 601
done

# The control must be caught: stopped at a read beyond a limit, never a
# clean exit.
[ "$(beyond_limit control)" -gt 0 ] ||
  dosrun_fail "the control without the unreal-mode switch was not stopped by a read beyond a limit ($(status_of control), exit code $(dosrun_code control))"
[ "$(dosrun_code control)" != 0 ] || dosrun_fail "the control without the unreal-mode switch ended with exit code 0"

[ "$failures" -eq 0 ] || dosrun_fail "$failures dumps differ (both kept in $kept)"
echo "$name: ${#dosrun_tankfield_stages[@]} tankfield stages the same on Bochs and on the host with no read beyond a" \
  "segment limit, VBECAPT's capture the fixture, the build without the unreal-mode switch caught" \
  "($(($(date +%s) - started)) s, the boots $((booted - started)) s)"
