#!/usr/bin/env bash
# The DOS build's start on the PCs it was made for: how many instructions
# a TANKFIEL.EXE start costs, from the program's first instruction to the
# terrain drawn and on to Esc and the text screen, counted on Bochs (FreeDOS
# from ../shared/freedos), and how long the same start takes in DOSBox at
# cycles=fixed 25000 (a 486-class PC). Prints Markdown tables
# (docs/performance.md, "The DOS build on a 486"). Not part of ./dev test:
# no figure is compared with a goal.
#
# The count is Bochs's tick count at breakpoints on the program's own code:
# one tick an instruction (a repeated string instruction counts once a
# repetition), the BIOS's and DOS's work inside the program's calls
# included. The marks are found in the linked program (call sites of
# LoadImageSet, GenerateTerrain, DrawTerrain and TextMode). A first boot
# finds where DOS loads the program (its code segment at the unreal-mode
# switch); a second, the same boot, counts. Keys: Esc, Enter (KEYS), seed 7.
#
# Usage: scripts/measure-dos.sh [BUILD_DIR]   (default: build)
# Environment: MEASURE_DOS_RUNS (DOSBox runs of each kind, default 3),
# KEEP=1 keeps the work folder.
set -Eeuo pipefail
trap 'echo "measure-dos: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
dos_dir=$build/dos
elf=$build/platform/dos/TANKFIEL.elf
runs=${MEASURE_DOS_RUNS:-3}
name=measure-dos
source scripts/lib/xvfb.sh
source scripts/lib/freedos.sh
x_needs bochs Xvfb mcopy mkfs.fat sfdisk objdump nm dosbox python3
if ! freedos_found; then
  echo "$name: skipped: $(freedos_missing)"
  exit 0
fi
for f in "$dos_dir/TANKFIEL.EXE" "$elf"; do
  [ -e "$f" ] || { echo "$name: $f is missing: build first (./dev build)" >&2; exit 1; }
done

# ------------------------------------------------------------- the marks

disassembly=$(objdump -d -M i8086 "$elf")
call_at() { grep -m1 "call.*<$1>" <<<"$disassembly" | awk '{print $1}' | tr -d :; }
return_at() { grep -m1 -A1 "call.*<$1>" <<<"$disassembly" | tail -1 | awk '{print $1}' | tr -d :; }
unreal=$(nm "$elf" | awk '$3 == "EnterUnrealMode" {print $1}')
marks=(
  "0 start"
  "$(call_at _ZN4game12LoadImageSetEv) pictures"
  "$(return_at _ZN4game12LoadImageSetEv) pictures-loaded"
  "$(call_at _ZN4game15GenerateTerrainEv) generate"
  "$(call_at _ZN4game11DrawTerrainEssss) draw"
  "$(return_at _ZN4game11DrawTerrainEssss) drawn"
  "$(call_at _ZN4vesa8TextModeEv) text"
  "$(return_at _ZN4vesa8TextModeEv) text-shown"
)
for mark in "${marks[@]}" "$unreal EnterUnrealMode"; do
  [[ $mark =~ ^[0-9a-f]+\ [a-zA-Z-]+$ ]] || { echo "$name: a mark is not in $elf: '$mark'" >&2; exit 1; }
done

# --------------------------------------------------------------- Bochs

printf '\x1b\x01\x0d\x1c' >"$work/KEYS.BIN"  # Esc, Enter
freedos_floppy "$work/floppy.img" "$(printf '%s\n' 'SET SEED=7' 'SET KEYS=C:\KEYS.BIN' 'TANKFIEL.EXE')"
x_start 1024x768

boot() {  # log, debugger commands (a file)
  freedos_disk "$work/disk.img" "$dos_dir"
  freedos_put "$work/disk.img" "$work/KEYS.BIN"
  FREEDOS_BOCHS_COMMANDS=$2 freedos_bochs 300 "$1" "$work/floppy.img" "$work/disk.img" ||
    { echo "$name: Bochs did not end the run (see $1)" >&2; KEEP=1; exit 1; }
}

# First boot: every switch between real and protected mode stops; the
# program's code segment is the one of the switches in EnterUnrealMode
# (into protected mode and back: the segment seen most often at that
# offset, as DOS's own switches may lie at a like offset elsewhere).
{ echo modebp; for _ in $(seq 16); do echo continue; done; echo quit; } >"$work/find.commands"
boot "$work/find.log" "$work/find.commands"
segment=$(grep -oE '^\(0\) \[0x[0-9a-f]+\] [0-9a-f]{4}:[0-9a-f]+ ' "$work/find.log" | python3 -c '
import collections, sys
unreal = int(sys.argv[1], 16)
seen = collections.Counter()
for line in sys.stdin:
    seg, off = (int(v, 16) for v in line.split()[2].split(":"))
    if 0x500 < seg < 0xA000 and unreal <= off < unreal + 256:
        seen[seg] += 1
if seen:
    print("%04x" % seen.most_common(1)[0][0])' "$unreal")
[ -n "$segment" ] || { echo "$name: the program's unreal-mode switch was not seen (see $work/find.log)" >&2; KEEP=1; exit 1; }

# Second boot: a breakpoint on each mark; the tick count at each stop.
base=$((16#$segment * 16))
{
  for mark in "${marks[@]}"; do printf 'lb 0x%x\n' $((base + 16#${mark%% *})); done
  for _ in $(seq $((${#marks[@]} + 4))); do echo continue; done
  echo quit
} >"$work/count.commands"
boot "$work/count.log" "$work/count.commands"
# "Next at t=TICKS" and then "(0) [0xLINEAR] ...": the first stop at each
# mark's linear address.
declare -A ticks=()
declare -A address_mark=()
for mark in "${marks[@]}"; do address_mark[$((base + 16#${mark%% *}))]=${mark#* }; done
next=""
while read -r line; do
  if [[ $line =~ ^Next\ at\ t=([0-9]+) ]]; then
    next=${BASH_REMATCH[1]}
  elif [[ -n $next && $line =~ ^\(0\)\ \[0x([0-9a-f]+)\] ]]; then
    linear=$((16#${BASH_REMATCH[1]}))
    mark=${address_mark[$linear]:-}
    if [ -n "$mark" ] && [ -z "${ticks[$mark]:-}" ]; then ticks[$mark]=$next; fi
    next=""
  fi
done <"$work/count.log"
for mark in "${marks[@]}"; do
  [ -n "${ticks[${mark#* }]:-}" ] || { echo "$name: the run never reached '${mark#* }' (see $work/count.log)" >&2; KEEP=1; exit 1; }
done

between() { echo $((ticks[$2] - ticks[$1])); }
thousands() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
echo "Bochs 2.7 (FreeDOS, the program loaded at segment ${segment}h), instructions of one start:"
echo
echo "| part of the start | instructions |"
echo "|---|---:|"
echo "| mode 111h set, cursor (start to LoadImageSet) | $(thousands "$(between start pictures)") |"
echo "| the 14 pictures (LoadImageSet) | $(thousands "$(between pictures pictures-loaded)") |"
echo "| scan line length, screen cleared | $(thousands "$(between pictures-loaded generate)") |"
echo "| terrain generated (GenerateTerrain) | $(thousands "$(between generate draw)") |"
echo "| terrain drawn (DrawTerrain) | $(thousands "$(between draw drawn)") |"
echo "| **start to the terrain drawn** | **$(thousands "$(between start drawn)")** |"
echo "| main loop sees Esc, shut-down until TextMode | $(thousands "$(between drawn text)") |"
echo "| text mode set (TextMode) | $(thousands "$(between text text-shown)") |"
echo "| **start to Esc and the text screen** | **$(thousands "$(between start text-shown)")** |"

# --------------------------------------------------------------- DOSBox

# The same start in DOSBox at a fixed 25,000 cycles a millisecond: the wall
# time of a DOSBox run with it less that of the same run without it (the
# median of each).
mkdir -p "$work/dosbox/c"
cp -r "$dos_dir"/. "$work/dosbox/c/"
cp "$work/KEYS.BIN" "$work/dosbox/c/"
dosbox_run() {  # with (yes/no) -> milliseconds
  {
    printf '[sdl]\nautolock=false\n[cpu]\ncore=normal\ncycles=fixed 25000\n[autoexec]\n'
    printf 'mount c "%s"\nc:\nset SEED=7\nset KEYS=C:\\KEYS.BIN\n' "$work/dosbox/c"
    [ "$1" = yes ] && echo "TANKFIEL.EXE"
    echo exit
  } >"$work/dosbox.conf"
  local from to
  from=$(date +%s%N)
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
  to=$(date +%s%N)
  echo $(((to - from) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }
with=() without=()
for _ in $(seq "$runs"); do
  with+=("$(dosbox_run yes)")
  without+=("$(dosbox_run no)")
done
echo
echo "DOSBox 0.74, cycles=fixed 25000 (median of $runs runs each):"
echo
echo "| | ms |"
echo "|---|---:|"
echo "| DOSBox with the start (start, terrain, Esc, Enter) | $(median "${with[@]}") |"
echo "| DOSBox without it | $(median "${without[@]}") |"
echo "| **the start** | **$(($(median "${with[@]}") - $(median "${without[@]}")))** |"
