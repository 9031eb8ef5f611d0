# Shared by the scripts that run a program under Xvfb. Sourced after
# `name` is set (the script's name for its messages); gives
#   x_needs TOOL...   ends the script when a tool is missing
#   $work             a scratch folder, removed at the end (KEEP=1 keeps it)
#   $program_pid      set it to a program started in the background: it is
#                     stopped at the end, as the X server is
#   x_start WxH [OPTION...]  an X server on a display it picks itself
#                     (-displayfd), with Xvfb's OPTIONs, DISPLAY exported
x_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
}

work=$(mktemp -d)
# No settings file of the user's in the tests' windows (host/scripts/settings.h).
export XDG_CONFIG_HOME=$work/no-settings
xvfb_pid=""
program_pid=""
x_cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "$name: kept $work"; else rm -rf "$work"; fi
}
trap x_cleanup EXIT

x_start() {  # screen size WxH, Xvfb options...
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp "${@:2}" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$work/display" ]; then
    echo "$name: no X display could be started" >&2
    cat "$work/xvfb.log" >&2 || true
    exit 1
  fi
  export DISPLAY=":$(head -1 "$work/display")"
}
