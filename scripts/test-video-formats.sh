#!/usr/bin/env bash
# Video captures as .mp4 (H.264) and .webm (VP9), checked with an
# independent decoder: tankfield headless scrolls and aims while a script
# records each format and takes a shot at every retrace; ffmpeg decodes the
# video to RGB, and every frame must be the shot of its retrace within the
# bound below (PSNR, over the three colours). hlstest goes through a mode
# set of another size inside one recording (scaled to fit, shape kept).
# A name of another extension and --video-format of another name are
# refused; so is .mp4 where the build has no encoder (TANKFIELD_VIDEO=OFF).
#
# The bound: a lossy video is never the shots bit for bit. yuv420p alone,
# colours at half resolution, takes these shots to 35.2 dB on average (the
# least 34.4, measured on a play of scrolling): pixel art's one-pixel
# colour edges are what it loses. The encoders at their settings come close
# to that: H.264 34.3 dB on average, the least frame 33.0; VP9 33.7 and
# 32.5. A frame one retrace off while
# scrolling measures 16 dB, and the right frames decoded with the other
# colour matrix (BT.601) 31.5 on average. So every frame must reach 30 dB
# and the mean 32.
#
# Usage: scripts/test-video-formats.sh [BUILD_DIR]   (default: build)
set -Eeuo pipefail
trap 'echo "test-video-formats: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)"' ERR
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-video-formats: FAIL: $*" >&2; exit 1; }
command -v ffmpeg >/dev/null || fail "ffmpeg is missing (./dev installs it)"
tankfield=$build/bin/tankfield
hlstest=$build/bin/hlstest
least_db=30
least_mean_db=32

# A build without the encoder says so for .mp4 before anything runs.
code=0
"$tankfield" --headless --record-video "$work/x.mp4" --linger 0 2>"$work/refused.txt" || code=$?
if grep -q "built without FFmpeg" "$work/refused.txt"; then
  [ "$code" = 64 ] || fail "a build without the encoder refused .mp4 with exit $code, not 64"
  echo "test-video-formats: this build has no encoder; .mp4 is refused with: $(head -1 "$work/refused.txt")"
  exit 0
fi

# PSNR of every frame of VIDEO against the shots DIR/f0001.png ...: the
# frames' count first, then the least and the mean, in dB.
measure() {  # video, shot folder
  local frames
  frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1")
  ffmpeg -v error -i "$1" -framerate 60 -i "$2/f%04d.png" -lavfi \
    "[0:v]format=rgb24,settb=1/60,setpts=N[a];[1:v]format=rgb24,settb=1/60,setpts=N[b];[a][b]psnr=stats_file=$work/psnr.txt" \
    -f null - || fail "ffmpeg cannot compare $1 with its shots"
  awk -v frames="$frames" '{ for (i = 1; i <= NF; ++i) if ($i ~ /^psnr_avg:/) { v = substr($i, 10); if (v == "inf") v = 99; s += v; n++; if (min == "" || v < min) min = v } }
    END { printf "%d %d %.1f %.1f\n", frames, n, min, s / n }' "$work/psnr.txt"
}

# A script that records FILE over scrolling and aiming with a shot at every retrace.
scripted_play() {  # video file, shot folder
  {
    echo "wait 20"
    echo "record $1"
    local n=1
    shot() { printf 'shot %s/f%04d.png\nwait 1\n' "$2" "$n"; n=$((n + 1)); }
    echo "press right"
    for _ in $(seq 40); do echo "move 24 6"; shot "$@"; done
    echo "release right"
    for _ in $(seq 10); do shot "$@"; done
    echo "press left"
    for _ in $(seq 30); do echo "move 3 -2"; shot "$@"; done
    echo "release left"
    for _ in $(seq 10); do shot "$@"; done
    echo "record stop"
    echo "key esc"
    echo "wait 2"
    echo "key enter"
  }
}

for ext in mp4 webm; do
  mkdir -p "$work/$ext"
  scripted_play "$work/$ext/play.$ext" "$work/$ext" >"$work/$ext.txt"
  "$tankfield" --headless --seed 1 --script "$work/$ext.txt" 2>"$work/$ext.log" ||
    fail "tankfield recording .$ext ended with $? ($(cat "$work/$ext.log"))"
  read -r frames compared least mean < <(measure "$work/$ext/play.$ext" "$work/$ext")
  [ "$frames" = 90 ] || fail ".$ext holds $frames frames, not the 90 retraces recorded"
  [ "$compared" = 90 ] || fail ".$ext: $compared frames compared, not 90"
  awk -v l="$least" -v m="$mean" -v bl="$least_db" -v bm="$least_mean_db" 'BEGIN { exit !(l >= bl && m >= bm) }' ||
    fail ".$ext: frames against their shots: least $least dB, mean $mean dB (bound $least_db, mean $least_mean_db)"
  if [ "$ext" = mp4 ]; then
    # The index (moov) before the frames (mdat): a browser plays it as it arrives.
    moov=$(grep -obUa moov "$work/$ext/play.$ext" | head -1 | cut -d: -f1)
    mdat=$(grep -obUa mdat "$work/$ext/play.$ext" | head -1 | cut -d: -f1)
    [ -n "$moov" ] && [ -n "$mdat" ] && [ "$moov" -lt "$mdat" ] ||
      fail ".mp4: its index at byte ${moov:-none}, its frames at ${mdat:-none}: not faststart"
  fi
  size=$(stat -c %s "$work/$ext/play.$ext")
  echo "test-video-formats: .$ext: 90 retraces in 90 frames, $((size / 1024)) KB; against the shots least $least dB, mean $mean dB"
done

# hlstest: 640 x 480, then three clicks on to mode 113h, 800 x 600, which
# the 640 x 480 video holds scaled to 640 x 480 (the same shape): the last
# frame must be the last shot scaled so.
mkdir -p "$work/modes"
{
  printf 'wait 3\nrecord %s\nwait 5\n' "$work/modes/modes.mp4"
  for _ in 1 2 3; do printf 'press left\nwait 2\nrelease left\nwait 3\n'; done
  printf 'wait 10\nshot %s\nwait 1\nrecord stop\n' "$work/modes/b.png"
} >"$work/modes.txt"
code=0
"$hlstest" --headless --seed 1 --linger 0 --script "$work/modes.txt" 2>"$work/modes.log" || code=$?
[ "$code" = 0 ] || [ "$code" = 124 ] || fail "hlstest recording across a mode set ended with $code ($(cat "$work/modes.log"))"
geometry=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/modes/modes.mp4")
[ "$geometry" = 640x480 ] || fail "the mode-set video is $geometry, not the first mode's 640x480"
[ "$(identify -format %wx%h "$work/modes/b.png")" = 800x600 ] || fail "hlstest's fourth mode is not 800 x 600"
ffmpeg -v error -i "$work/modes/modes.mp4" "$work/modes/v%03d.png"
last=$(ls "$work/modes"/v*.png | tail -1)
convert "$work/modes/b.png" -filter box -resize 640x480 "$work/modes/b-fitted.png"
db=$(compare -metric PSNR "$last" "$work/modes/b-fitted.png" null: 2>&1 || true)
awk -v d="$db" -v b="$least_db" 'BEGIN { exit !(d + 0 >= b) }' ||
  fail "the 800 x 600 mode in the 640 x 480 video: $db dB against the shot scaled down (bound $least_db)"
echo "test-video-formats: a mode set to 800 x 600 inside a 640 x 480 video is scaled to fit ($db dB against the shot scaled alike)"

# --record-video: the whole run, every retrace from the first to the end.
printf 'wait 40\nkey esc\nwait 2\nkey enter\n' >"$work/whole.txt"
"$tankfield" --headless --seed 1 --script "$work/whole.txt" --record-video "$work/whole.webm" 2>"$work/whole.log" ||
  fail "tankfield with --record-video ended with $? ($(cat "$work/whole.log"))"
grep -q "finished and written: '$work/whole.webm': \([0-9]*\) retraces" "$work/whole.log" ||
  fail "no summary of the whole run's recording: $(cat "$work/whole.log")"
retraces=$(sed -n "s/.*whole.webm': \\([0-9]*\\) retraces.*/\\1/p" "$work/whole.log")
frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/whole.webm")
[ "$frames" = "$retraces" ] && [ "$frames" -ge 42 ] || fail "--record-video: $frames frames for $retraces retraces"
echo "test-video-formats: --record-video holds the whole run, $frames retraces"

# A video that cannot be written stops a headless run with 74 and leaves
# nothing, as an animated PNG does.
code=0
printf 'record %s\nwait 5\nrecord stop\n' "$work/no such folder/x.mp4" >"$work/nowhere.txt"
"$tankfield" --headless --seed 1 --script "$work/nowhere.txt" 2>"$work/nowhere.log" || code=$?
[ "$code" = 74 ] || fail "a .mp4 into a missing folder: exit $code, not 74 ($(cat "$work/nowhere.log"))"
mkdir "$work/full" && ln -s /dev/full "$work/full/x.webm"
code=0
printf 'record %s\nwait 5\nrecord stop\n' "$work/full/x.webm" >"$work/full.txt"
"$tankfield" --headless --seed 1 --script "$work/full.txt" 2>"$work/full.log" || code=$?
[ "$code" = 74 ] && [ "$(ls "$work/full")" = x.webm ] ||
  fail "a .webm over a device: exit $code, not 74, or files left: $(ls "$work/full") ($(cat "$work/full.log"))"
echo "test-video-formats: a video that cannot be written exits 74 and leaves nothing: $(head -1 "$work/nowhere.log")"

# Refusals: no such format, before anything runs.
for bad in "--record-video $work/a.gif" "--video-format gif" "--video-format ../x"; do
  code=0
  # shellcheck disable=SC2086  # the words are the options
  "$tankfield" --headless $bad 2>"$work/bad.txt" || code=$?
  [ "$code" = 64 ] || fail "$bad: exit $code, not 64 ($(cat "$work/bad.txt"))"
done
echo "test-video-formats: --record-video .gif and --video-format gif are refused (64): $(head -1 "$work/bad.txt")"
