# KEYS.BIN for the DOS programs' KEYS hook: two bytes a key, the character
# and the scan code, as the BIOS keyboard buffer holds them. Sourced; gives
#
#   dos_keys FILE KEY...     FILE from key names (2 4 5 6 8 esc enter);
#                            false, naming the key, for one it does not know
dos_keys() {  # file, keys...
  local file=$1 key
  shift
  : >"$file"
  for key in "$@"; do
    case $key in
      2) printf '\x32\x03' ;;
      4) printf '\x34\x05' ;;
      5) printf '\x35\x06' ;;
      6) printf '\x36\x07' ;;
      8) printf '\x38\x09' ;;
      esc) printf '\x1b\x01' ;;
      enter) printf '\x0d\x1c' ;;
      *) echo "no scan code for key '$key'" >&2; return 1 ;;
    esac >>"$file"
  done
}
