#!/usr/bin/env bash
# The DOS build (build/dos, docs/dos.md): the folder and the zip are
# complete, both executables have a valid MZ header and fit their 64 KB
# code and data segments, and in DOSBox (svga_s3, 2 MB):
#   - missing data ends tankfield with the same "Runtime error NNN at
#     PLACE." line and exit code as the native program on the same folder (a missing IMAGES
#     folder is error 003, path not found, on both);
#   - the sine and cosine of every argument the programs use have the host
#     library's bits (MATHCHK.EXE against tools/sincostable);
#   - tankfield with SEED, KEYS and VIDEODUMP plays a few keys, ends with
#     code 0 and leaves one dump of the whole video memory per mode set.
#
#   DOS_BUILD  build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DOS_BUILD:-build}
dos="$build/dos"
fail=0
failed() { echo "FAIL: $*"; fail=1; }

command -v dosbox >/dev/null || { echo "FAIL: dosbox is not installed"; exit 1; }
for f in TANKFIEL.EXE HLSTEST.EXE CURSEUR.BMP README.TXT; do
  [ -s "$dos/$f" ] || failed "$dos/$f missing"
done
[ -s "$build/dos-check/MATHCHK.EXE" ] || failed "MATHCHK.EXE missing"
[ "$fail" = 0 ] || exit 1

# --------------------------------------------------------------- the folder

pictures=(MER PLAGE HERBE H2R1 H2R2 H2R3 H2R4 ROCHE GLACE ARBRE ROUTE1 TANK POUM CRASH)
for p in "${pictures[@]}"; do
  [ -s "$dos/IMAGES/$p.IMG" ] || failed "IMAGES/$p.IMG missing"
done
# Every name fits DOS's 8.3 in upper case.
while IFS= read -r name; do
  base=${name##*/}
  [[ "$base" =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || failed "not a DOS name: $name"
done < <(cd "$dos" && find . -mindepth 1 | sed 's|^\./||')
lines=$(wc -l < "$dos/README.TXT")
crlf=$(grep -c $'\r$' "$dos/README.TXT" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || failed "README.TXT does not have DOS line ends ($crlf of $lines)"
# The zip: the folder's files, all in one top-level folder TANKFIEL/.
zipped=$(unzip -Z1 "$build/tankfield-dos.zip" | sort | tr '\n' ' ')
expected=$( (cd "$dos" && find . -type f | sed 's|^\./|TANKFIEL/|') | sort | tr '\n' ' ')
[ "$zipped" = "$expected" ] || failed "the zip holds [$zipped], not the folder in TANKFIEL/ [$expected]"

# ------------------------------------------------------------ the MZ header

word() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
for exe in "$dos/TANKFIEL.EXE" "$dos/HLSTEST.EXE" "$build/dos-check/MATHCHK.EXE"; do
  [ "$(head -c2 "$exe")" = "MZ" ] || { failed "$exe: no MZ signature"; continue; }
  size=$(stat -c %s "$exe")
  last=$(word "$exe" 2); pages=$(word "$exe" 4); header=$(word "$exe" 8)
  minalloc=$(word "$exe" 10); maxalloc=$(word "$exe" 12)
  ss=$(word "$exe" 14); sp=$(word "$exe" 16); ip=$(word "$exe" 20); cs=$(word "$exe" 22)
  [ $(( (pages - 1) * 512 + (last == 0 ? 512 : last) )) = "$size" ] || failed "$exe: pages/last page do not give the file size"
  image=$(( size - header * 16 ))
  code=$(( ss * 16 ))
  data=$(( image - code + minalloc * 16 ))
  [ "$cs" = 0 ] && [ "$ip" -lt "$code" ] || failed "$exe: entry $cs:$ip outside the code"
  [ "$code" -le 65536 ] || failed "$exe: code segment of $code bytes"
  [ "$data" -le 65536 ] || failed "$exe: data segment of $data bytes"
  [ "$sp" -le "$data" ] && [ "$sp" -gt 0 ] || failed "$exe: stack pointer $sp outside the data segment ($data)"
  [ "$maxalloc" = "$minalloc" ] || failed "$exe: asks DOS for more memory than it needs"
  echo "$(basename "$exe"): code $code bytes, data $data bytes (with BSS and stack)"
done

# ------------------------------------------------------------------- DOSBox

work=$(mktemp -d)
trap '[ -n "${DOS_KEEP:-}" ] || rm -rf "$work"' EXIT

# run_dosbox FOLDER COMMAND...: DOSBox with FOLDER as C:, the commands in
# its autoexec, then exit.
run_dosbox() {
  local folder=$1; shift
  {
    printf '[sdl]\nautolock=false\n[dosbox]\nmachine=svga_s3\nvmemsize=2\nmemsize=16\n'
    printf '[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
    printf '[autoexec]\nmount c "%s"\nc:\n' "$folder"
    printf '%s\n' "$@"
    printf 'exit\n'
  } > "$work/dosbox.conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" -exit \
    > "$work/dosbox.log" 2>&1 || failed "DOSBox ended with $? (log: $(tail -3 "$work/dosbox.log"))"
}

# The exit code as ERRORLEVEL tests see it, into RC.TXT: one line for
# every level reached, the last is the code. (DOSBox's shell opens the
# redirection of an IF line even when the condition fails, so appending.)
errorlevel_lines() {
  local lines=() code
  for code in 0 1 2 3 100 124 203; do
    lines+=("if errorlevel $code echo code $code >> RC.TXT")
  done
  printf '%s\n' "${lines[@]}"
}
mapfile -t levels < <(errorlevel_lines)
exit_code() { sed -n 's/^code \([0-9]*\).*/\1/p' "$1/RC.TXT" 2>/dev/null | tail -1; }

# Missing data: program, what is taken away.
while read -r program native remove; do
  folder="$work/missing"
  rm -rf "$folder" && cp -r "$dos" "$folder"
  rm -rf "${folder:?}/$remove"
  run_dosbox "$folder" "set CONSOLELOG=C:\\CONSOLE.TXT" "$program" "${levels[@]}"
  got_code=$(exit_code "$folder")
  got_line=$(tr -d '\r' < "$folder/CONSOLE.TXT" 2>/dev/null || echo "(nothing)")
  # The native program on the same folder (names matched without regard to case).
  set +e
  native_out=$("$build/$native" --headless --data "$folder" 2>&1 >/dev/null)
  native_code=$?
  set -e
  # The program's own line; the host's hint about the data folder follows it.
  native_line=${native_out%%$'\n'*}
  if [ "$got_code" != "$native_code" ] || [ "$got_line" != "$native_line" ]; then
    failed "$program without $remove: DOS gives code $got_code and '$got_line', native $native_code and '$native_line'"
  else
    echo "$program without $remove: code $got_code, '$got_line'"
  fi
done <<'EOF'
TANKFIEL.EXE bin/tankfield IMAGES
TANKFIEL.EXE bin/tankfield IMAGES/TANK.IMG
TANKFIEL.EXE bin/tankfield CURSEUR.BMP
EOF

# The mathematics.
folder="$work/math"
mkdir -p "$folder" && cp "$build/dos-check/MATHCHK.EXE" "$folder/"
run_dosbox "$folder" "MATHCHK.EXE"
"$build/tools/sincostable" values "$work/host-trig.bin"
if cmp -s "$folder/TRIG.BIN" "$work/host-trig.bin"; then
  echo "sin and cos: $(( $(stat -c %s "$work/host-trig.bin") / 8 )) values, the host library's bits"
else
  failed "sin and cos in DOSBox differ from the host library: $(cmp "$folder/TRIG.BIN" "$work/host-trig.bin" 2>&1 | head -1)"
fi

# The hooks: a short game, one dump per mode set (111h, then text mode).
folder="$work/play"
rm -rf "$folder" && cp -r "$dos" "$folder" && mkdir "$folder/DUMP"
printf '\x36\x07\x38\x09\x34\x05\x32\x03\x35\x06\x1b\x01\x0d\x1c' > "$folder/KEYS.BIN"  # 6 8 4 2 5 Esc Enter
run_dosbox "$folder" "set SEED=7" "set KEYS=C:\\KEYS.BIN" "set VIDEODUMP=C:\\DUMP" "TANKFIEL.EXE" "${levels[@]}"
got_code=$(exit_code "$folder")
[ "$got_code" = 0 ] || failed "tankfield with keys ended with code $got_code"
dumps=$(cd "$folder/DUMP" && ls)
[ "$(echo $dumps)" = "VMEM000.BIN VMEM001.BIN" ] || failed "dumps: $(echo $dumps)"
for f in "$folder"/DUMP/*; do
  [ "$(stat -c %s "$f")" = 2097152 ] || failed "$(basename "$f") has $(stat -c %s "$f") bytes, not 2 MB"
done

[ "$fail" = 0 ] && echo "DOS build: all checks passed"
exit "$fail"
