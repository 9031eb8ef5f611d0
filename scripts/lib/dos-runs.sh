# The DOS programs' runs on a PC that boots FreeDOS (scripts/lib/freedos.sh)
# against the same runs of the native programs on the emulated PC, for
# scripts/test-qemu.sh and test-bochs.sh. Sourced after `name` is set (the
# script's name for its messages) and after freedos_found; gives
#
#   dosrun_setup BUILD       checks the tools and the builds, makes $work (a
#                            scratch folder, removed at the end unless KEEP=1)
#                            and RUNDOS.COM, and sets dos_dir, tankfield,
#                            hlstest, dumpcmp
#   dosrun_folder NAME       $work/NAME/c: the DOS folder, RUNDOS.COM and an
#                            empty DUMP folder, for the disk of run NAME
#   dosrun_keys FILE KEY...  KEYS.BIN from key names (2 4 5 6 8 esc enter)
#   dosrun_batch PROGRAM [KEYS]
#                            the DOS lines of a program's run under RUNDOS.COM
#                            with the SEED and VIDEODUMP hooks (and KEYS=
#                            C:\KEYS.BIN when KEYS is yes)
#   dosrun_results NAME DISK $work/NAME/out: DUMP and the files *.TXT and
#                            *.BIN of C:\ (RC.TXT, ERR.TXT, OUT.TXT...)
#   dosrun_code NAME         the exit code RUNDOS.COM recorded, or "none"
#   dosrun_native NAME PROGRAM ADAPTER SCRIPT
#                            the native program headless on the adapter
#                            capture with the script's text; its dumps in
#                            $work/NAME/native
#   dosrun_last FOLDER       the last VMEMnnn.BIN in a folder
#   dosrun_compare LABEL ADAPTER MODE A B [DUMPCMP OPTION...]
#                            the drawing areas with dumpcmp, then the whole
#                            dumps; a difference counts in $failures and
#                            keeps both in BUILD/NAME-failed
#   dosrun_tankfield_stages  the six tankfield stages as test-dos.sh has
#                            them: "label:keys after start-up"
#   dosrun_limit N           waits while N or more background jobs run
#
# Each DOS program runs under RUNDOS.COM (scripts/dos/rundos.s), which keeps
# its standard error in ERR.TXT and its exact exit code in RC.TXT.

source "$(dirname "${BASH_SOURCE[0]}")/dos-keys.sh"

dosrun_tankfield_stages=("start:" "move6:6" "move8:6 8" "move4:6 8 4" "move2:6 8 4 2" "crater:6 8 4 2 5")
seed=7
failures=0

dosrun_fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

dosrun_setup() {  # build folder
  [ -d "$1" ] || dosrun_fail "no build folder '$1': build the native programs first (./dev build)"
  build=$(cd "$1" && pwd)
  dos_dir=${TEST_DOS_DIR:-$build/dos}
  tankfield=$build/bin/tankfield
  hlstest=$build/bin/hlstest
  dumpcmp=$build/tools/dumpcmp
  local tool f
  for tool in mcopy mkfs.fat sfdisk clang ld timeout python3; do
    command -v "$tool" >/dev/null || dosrun_fail "$tool is missing (./dev installs it)"
  done
  for f in "$tankfield" "$hlstest" "$dumpcmp"; do
    [ -x "$f" ] || dosrun_fail "$f is missing: build the native programs first (./dev build)"
  done
  for f in TANKFIEL.EXE HLSTEST.EXE VBECAPT.EXE CURSEUR.BMP IMAGES; do
    [ -e "$dos_dir/$f" ] ||
      dosrun_fail "$dos_dir/$f is missing: the DOS build did not run or is switched off (see docs/dos.md)"
  done
  work=$(mktemp -d)
  kept=$build/$name-failed
  rm -rf "$kept"
  trap dosrun_cleanup EXIT
  clang --target=i386-pc-none-elf -m16 -c scripts/dos/rundos.s -o "$work/rundos.o" ||
    dosrun_fail "scripts/dos/rundos.s does not assemble"
  ld -m elf_i386 -Ttext=0x100 --oformat binary -e _start "$work/rundos.o" -o "$work/RUNDOS.COM" ||
    dosrun_fail "RUNDOS.COM does not link"
}

# A process and all its descendants (a run's subshell, timeout, QEMU).
dosrun_kill_tree() {  # pid
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null || true); do dosrun_kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}

dosrun_cleanup() {
  local pid processes
  trap - ERR
  for pid in $(jobs -p); do dosrun_kill_tree "$pid"; done
  # And a PC whose parent went first (a run stopped from outside): every
  # process that names a file of the work folder is one of ours.
  processes=$(ps -eo pid=,args= 2>/dev/null || true)
  for pid in $({ grep -F "$work/" <<<"$processes" || true; } | awk '{ print $1 }'); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "$name: kept $work"; else rm -rf "$work"; fi
}

dosrun_folder() {  # name
  local c=$work/$1/c
  mkdir -p "$work/$1"
  cp -r "$dos_dir" "$c"
  cp "$work/RUNDOS.COM" "$c/"
  mkdir -p "$c/DUMP"
  echo "$c"
}

dosrun_keys() {  # file, keys...
  dos_keys "$@" || dosrun_fail "KEYS.BIN for keys '${*:2}'"
}

dosrun_batch() {  # program, keys (yes/no)
  echo "SET SEED=$seed"
  echo "SET VIDEODUMP=C:\\DUMP"
  [ "${2:-no}" = yes ] && echo "SET KEYS=C:\\KEYS.BIN"
  echo "RUNDOS.COM $1 > OUT.TXT"
}

dosrun_results() {  # name, disk
  local out=$work/$1/out
  mkdir -p "$out"
  freedos_get "$2" 'C:\DUMP' "$out/" 2>/dev/null || true
  freedos_get "$2" 'C:\*.TXT' "$out/" 2>/dev/null || true
  freedos_get "$2" 'C:\*.BIN' "$out/" 2>/dev/null || true
}

dosrun_code() {  # name
  local rc=$work/$1/out/RC.TXT
  if [ -s "$rc" ]; then tr -dc '0-9' <"$rc"; else echo none; fi
}

dosrun_native() {  # name, program, adapter, script text
  local native=$work/$1/native code=0
  mkdir -p "$native"
  printf '%s' "$4" >"$work/$1/script.txt"
  "$2" --headless --adapter "$3" --seed "$seed" --script "$work/$1/script.txt" \
    --video-dump "$native" >"$work/$1/native.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || { cat "$work/$1/native.log" >&2; dosrun_fail "$1: the native run ended with exit code $code"; }
}

dosrun_last() {  # folder
  local last
  last=$(ls "$1" 2>/dev/null | grep -E '^VMEM[0-9]+\.BIN$' | sort | tail -1 || true)
  [ -n "$last" ] || dosrun_fail "no video dump in $1"
  echo "$1/$last"
}

dosrun_compare() {  # label, adapter, mode, a, b, dumpcmp options...
  local label=$1 adapter=$2 mode=$3 a=$4 b=$5 same=yes
  shift 5
  "$dumpcmp" --adapter "$adapter" --mode "$mode" --label "$label" "$@" "$a" "$b" || same=no
  if [ "$same" = yes ] && ! cmp -s "$a" "$b"; then
    echo "$label: the drawing areas are the same, the whole dumps are not ($(cmp "$a" "$b" | head -1))"
    same=no
  fi
  if [ "$same" = no ]; then
    failures=$((failures + 1))
    mkdir -p "$kept"
    cp "$a" "$kept/$label-host.bin"
    cp "$b" "$kept/$label-pc.bin"
  fi
}

dosrun_limit() {  # jobs
  while [ "$(jobs -rp | wc -l)" -ge "$1" ]; do
    wait -n 2>/dev/null || true
  done
}
