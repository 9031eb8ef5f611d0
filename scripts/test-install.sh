#!/usr/bin/env bash
# The install rules and the Debian package, tried as a user would:
#   1. cmake --install into a fresh prefix: the programs, the pictures, man
#      pages that format without warnings and name every option of --help,
#      desktop entries whose program and icon are installed, the icons;
#   2. both installed programs run headless from another folder without
#      --data and give the golden pictures; so does a copy of the prefix
#      moved elsewhere (the data are found from the executable); a missing
#      picture names the installed data folder;
#   3. cpack -G DEB makes a .deb of the same files with its dependencies,
#      which lintian passes without an error or a warning;
#      as root (or with passwordless sudo) it is installed with dpkg -i,
#      both programs run from another folder, and dpkg -r removes every
#      file again. Without root that part says SKIP and why; a tankfield
#      package already installed is left alone (SKIP as well).
#
# Usage: scripts/test-install.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-install: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
installed_deb=""
sudo=""
# cmake --install and cpack rewrite the build's install_manifest.txt, the
# list of a user's own install that the README's removal step reads: it is
# put back as it was.
manifest=$build/install_manifest.txt
if [ -e "$manifest" ]; then cp -p "$manifest" "$work/manifest.kept"; fi
cleanup() {
  if [ -n "$installed_deb" ]; then
    echo "test-install: removing the package after a failure"
    $sudo dpkg -r tankfield >/dev/null 2>&1 || true
  fi
  if [ -e "$work/manifest.kept" ]; then mv "$work/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-install: FAIL: $*"; exit 1; }

# Runs both programs of BIN headless in a new folder under $work with
# seed 1 and the golden pictures' scripts, and compares the shots with the
# goldens byte for byte (the same pixels give the same PNG bytes).
run_from_elsewhere() {  # label, bin folder
  local label=$1 bin=$2
  local here=$work/elsewhere-$label
  mkdir -p "$here"
  (cd "$here" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tankfield" --headless --seed 1 \
    --script "$root/tests/scripts/tankfield_start.txt") >"$here/out.txt" 2>&1 ||
    fail "$label: tankfield ended with $? in another folder: $(cat "$here/out.txt")"
  cmp -s "$here/tankfield_start_virtual.png" "$root/tests/golden/tankfield_start.png" ||
    fail "$label: tankfield's start-up picture differs from tests/golden/tankfield_start.png"
  printf 'wait 3\nmove 100 200\nwait 2\nshot mode-1.png\n' >"$here/hls.txt"
  for _ in $(seq 12); do printf 'press left\nwait 2\nrelease left\nwait 3\n' >>"$here/hls.txt"; done
  (cd "$here" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/hlstest" --headless --seed 1 \
    --linger 120 --script hls.txt) >"$here/out.txt" 2>&1 ||
    fail "$label: hlstest ended with $? in another folder: $(cat "$here/out.txt")"
  cmp -s "$here/mode-1.png" "$root/tests/golden/hlstest-110h.png" ||
    fail "$label: hlstest's first mode differs from tests/golden/hlstest-110h.png"
}

# ------------------------------------------------------- 1. the install tree
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/tankfield bin/hlstest bin/imgconv; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
[ -s "$prefix/share/tankfield/Curseur.bmp" ] || fail "share/tankfield/Curseur.bmp is not installed"
for art in data/pictures/*.txt; do
  name=$(basename "$art" .txt)
  [ "$name" = Curseur ] && continue
  cmp -s "$build/data/Images/$name.img" "$prefix/share/tankfield/Images/$name.img" ||
    fail "share/tankfield/Images/$name.img is not the built picture"
done
# The window back-end, where the build makes it a module of its own.
module_dir=lib/tankfield
triplet=$(gcc -print-multiarch 2>/dev/null || true)
[ -n "$triplet" ] && module_dir=lib/$triplet/tankfield
for module in $(find "$build" -name 'libtankfield-*.so' -not -path '*/_CPack_Packages/*'); do
  [ -e "$prefix/$module_dir/$(basename "$module")" ] || fail "$module_dir/$(basename "$module") is not installed"
done
for f in share/doc/tankfield/copyright share/doc/tankfield/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
for page in man6/tankfield.6.gz man6/hlstest.6.gz man1/imgconv.1.gz; do
  file=$prefix/share/man/$page
  [ -s "$file" ] || fail "share/man/$page is not installed"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "share/man/$page: $warnings"
done
# Every option --help names is in the program's man page.
for program in tankfield hlstest; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man6/$program.6.gz" 2>/dev/null)
  for option in $("$prefix/bin/$program" --help | grep -oE '^  --[a-z-]+'); do
    grep -qF -- "$option" <<<"$text" || fail "$program.6 lacks $option (in --help)"
  done
  for hotkey in $("$prefix/bin/$program" --help | sed -n '/^window hotkeys:/,/^$/p' | awk 'NR > 1 && NF {print $1}'); do
    grep -qF -- "$hotkey" <<<"$text" || fail "$program.6 lacks the hotkey $hotkey (in --help)"
  done
done
for program in tankfield hlstest; do
  entry=$prefix/share/applications/$program.desktop
  [ -s "$entry" ] || fail "share/applications/$program.desktop is not installed"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "$program.desktop runs '$exec_name', which is not in bin/"
  if command -v desktop-file-validate >/dev/null; then
    problems=$(desktop-file-validate "$entry" 2>&1 || true)
    [ -z "$problems" ] || fail "$program.desktop: $problems"
  fi
  for size in 64 128; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
    [ -s "$icon" ] || fail "the $size x $size icon $icon_name.png is not installed"
    geometry=$(identify -format '%wx%h' "$icon")
    [ "$geometry" = "${size}x${size}" ] || fail "$icon_name.png in ${size}x${size} is $geometry"
  done
done
echo "test-install: the prefix holds the programs, $(find "$prefix/share/tankfield" -type f | wc -l) data files, 3 man pages, 2 desktop entries, 4 icons"

# ------------------------------------------- 2. run from another folder
run_from_elsewhere prefix "$prefix/bin"
moved=$work/moved/somewhere
mkdir -p "$(dirname "$moved")" && mv "$prefix" "$moved"
run_from_elsewhere moved "$moved/bin"
mv "$moved/share/tankfield/Images/Mer.img" "$work/Mer.img"
code=0
(cd "$work" && "$moved/bin/tankfield" --headless --seed 1) >/dev/null 2>"$work/missing.txt" || code=$?
[ "$code" = 2 ] || fail "without Images/Mer.img the installed tankfield ended with $code, not 2"
expected="tankfield: the data folder searched was '$moved/share/tankfield', for 'Images\\Mer.img' (another: --data DIR)"
[ "$(sed -n 2p "$work/missing.txt")" = "$expected" ] ||
  fail "without Images/Mer.img: '$(cat "$work/missing.txt")', not the hint '$expected'"
echo "test-install: the installed programs run from another folder, also moved elsewhere, and give the golden pictures;" \
  "a missing picture names the installed data folder"

# ------------------------------------------------------ 3. the package
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || fail "cpack -G DEB: $(tail -5 "$work/cpack.log")"
deb=$(ls -t "$build"/tankfield_*.deb | head -1)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libpng zlib1g libstdc++ libc6; do
  grep -q "$library" <<<"$depends" || fail "the package's Depends lacks $library: '$depends'"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tankfield ./usr/bin/hlstest ./usr/bin/imgconv ./usr/share/tankfield/Images/Mer.img \
  ./usr/share/man/man6/tankfield.6.gz ./usr/share/applications/tankfield.desktop \
  ./usr/share/icons/hicolor/128x128/apps/hlstest.png; do
  grep -qF " $f" <<<"$contents" || fail "the package lacks $f"
done
# Each library once (libpng was named twice while the programs opened it
# with dlopen).
duplicated=$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$duplicated" ] || fail "the package's Depends names $duplicated more than once: '$depends'"
echo "test-install: $(basename "$deb"): $(wc -l <<<"$contents") entries, Depends: $depends"
# lintian: no error and no warning. Informational tags are listed (the
# README's Install section says why each is left).
command -v lintian >/dev/null || fail "lintian is missing (./dev installs it)"
lintian --info --display-info "$deb" >"$work/lintian.txt" 2>&1 || true
if grep -qE '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.txt")"
fi
echo "test-install: lintian: no error, no warning; informational: $(grep "^I: " "$work/lintian.txt" | cut -d" " -f3 | sort | uniq -c | tr -s " " | paste -sd, -)"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  else
    echo "test-install: SKIP dpkg -i: not root and no passwordless sudo (the .deb was built and checked)"
    exit 0
  fi
fi
if dpkg-query -W -f='${Status}' tankfield 2>/dev/null | grep -q "install ok installed"; then
  echo "test-install: SKIP dpkg -i: a tankfield package is installed already; it is left alone"
  exit 0
fi
# dpkg waits for no lock: other installs may be running.
dpkg_retry() {
  local tries=0
  until $sudo dpkg "$@" >"$work/dpkg.log" 2>&1; do
    grep -qi "lock" "$work/dpkg.log" && [ $((tries += 1)) -lt 120 ] || return 1
    sleep 5
  done
}
installed_deb=$deb
dpkg_retry -i "$deb" || fail "dpkg -i: $(tail -5 "$work/dpkg.log")"
files=$(dpkg-query -L tankfield)
run_from_elsewhere package /usr/bin
dpkg_retry -r tankfield || fail "dpkg -r: $(tail -5 "$work/dpkg.log")"
installed_deb=""
sudo=""
! dpkg-query -W -f='${Status}' tankfield 2>/dev/null | grep -q "install ok installed" ||
  fail "tankfield is still installed after dpkg -r"
left=0
while read -r f; do
  [ -f "$f" ] && { echo "left behind: $f"; left=1; }
done <<<"$files"
[ "$left" = 0 ] || fail "dpkg -r left files behind"
echo "test-install: the .deb installed with dpkg -i, both programs ran from another folder, dpkg -r removed all $(wc -l <<<"$files") paths"
