#!/usr/bin/env bash
# Runs scripts/dos/vbeprobe.s in DOSBox (the same machine as test-dos.sh:
# svga_s3, 2 MB) and prints its answers, one line a section.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
clang --target=i386-pc-none-elf -m16 -c scripts/dos/vbeprobe.s -o "$work/probe.o"
ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start "$work/probe.o" -o "$work/c/PROBE.COM"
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
PROBE.COM
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
od -An -tx2 -v -w2 "$work/c/RESULT.BIN" |
  awk '{ if ($1 ~ /^a0/) printf "%s%s:", (NR > 1 ? "\n" : ""), $1; else printf " %s", $1 } END { print "" }'
