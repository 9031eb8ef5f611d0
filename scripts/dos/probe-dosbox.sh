#!/usr/bin/env bash
# Runs scripts/dos/vbeprobe.s and fontprobe.s in DOSBox (the same machine
# as test-dos.sh: svga_s3, 2 MB) and prints what they found: the video
# BIOS's and the mouse driver's answers, one line a section, and the
# characters whose shapes differ from the emulated PC's font (from
# BUILD_DIR/platform/font8x16.inc, when it is there).
# Usage: scripts/dos/probe-dosbox.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
font_inc=${1:-build}/platform/font8x16.inc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
for probe in vbeprobe fontprobe; do
  clang --target=i386-pc-none-elf -m16 -c "scripts/dos/$probe.s" -o "$work/$probe.o"
  ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start "$work/$probe.o" -o "$work/c/${probe:0:4}.COM"
done
cat >"$work/dosbox.conf" <<CONF
[dosbox]
machine=svga_s3
vmemsize=2
memsize=16
[cpu]
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
[autoexec]
mount c "$work/c"
c:
VBEP.COM
FONT.COM
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
od -An -tx2 -v -w2 "$work/c/RESULT.BIN" |
  awk '{ if ($1 ~ /^a0/) printf "%s%s:", (NR > 1 ? "\n" : ""), $1; else printf " %s", $1 } END { print "" }'
if [ -f "$font_inc" ]; then
  # Both fonts as one line of 16 decimal rows per character.
  od -An -tu1 -v -w32 "$work/c/FONT.BIN" | awk '{ line = ""; for (i = 1; i <= 16; ++i) line = line " " $i; print line }' \
    >"$work/dosbox.txt"
  grep -v '^//' "$font_inc" | tr -s ', \n' '\n\n\n' | grep -v '^$' | head -4096 |
    awk '{ line = line " " $1 } NR % 16 == 0 { print line; line = "" }' >"$work/ours.txt"
  echo -n "characters drawn differently (hex):"
  paste -d '|' "$work/ours.txt" "$work/dosbox.txt" |
    awk -F '|' '$1 != $2 { printf " %02X", NR - 1 } END { print "" }'
fi
