# FreeDOS on the PC emulators that bring no DOS of their own, QEMU and
# Bochs, for the scripts that run the DOS programs there. Sourced; gives
#
#   freedos_found            true when the FreeDOS parts are there (the
#                            folder ../shared/freedos beside the project,
#                            or FREEDOS_DIR); sets FREEDOS to the folder.
#                            freedos_missing says in one line what is not.
#   freedos_floppy OUT AUTOEXEC [CONFIG]
#                            a copy of the FreeDOS boot floppy whose
#                            AUTOEXEC.BAT runs the DOS lines AUTOEXEC (from
#                            C:, with C: current) and then ends the PC, and
#                            whose CONFIG.SYS holds the lines CONFIG (FILES=20
#                            without them) after the shell and no boot pause
#   freedos_disk OUT [FOLDER]
#                            a 256 MB hard disk image (one FAT16 partition)
#                            with FOLDER's files and folders at C:\ and
#                            EXITPC.COM, the program that ends the PC
#   freedos_put DISK FILE... copies more files to C:\
#   freedos_get DISK DOSPATH DEST
#                            copies a file or folder (C:\DUMP is DUMP) out
#   freedos_qemu SECONDS LOG FLOPPY DISK [QEMU OPTION...]
#                            boots the floppy on qemu-system-i386 (TCG, 16 MB,
#                            no display, the disk as C:) with the options
#                            given (-vga ..., -monitor ...); true when the
#                            batch ended the PC within SECONDS
#   freedos_bochs SECONDS LOG FLOPPY DISK [BOCHSRC LINE...]
#                            the same on Bochs with the LGPL VGA BIOS, VBE,
#                            200 million instructions a second of emulated
#                            time and no real-time sync (timings repeat),
#                            the X display (DISPLAY must name an X server);
#                            Bochs's own log is LOG.bochs, its debugger's
#                            output LOG (FREEDOS_BOCHS_COMMANDS: a file of
#                            debugger commands to run instead of "continue");
#                            BOCHSRC LINEs come last and so override (error:
#                            action=fatal stops at the first error); true
#                            when the batch ended the PC within SECONDS
#   freedos_monitor SOCKET COMMAND...
#                            QEMU monitor commands (-monitor
#                            unix:SOCKET,server,nowait), each one's answer
#                            awaited
#
# EXITPC.COM writes 10h to port F4h (QEMU's isa-debug-exit: QEMU ends with
# code 33) and "Shutdown" to port 8900h (Bochs ends); on a PC with neither
# it just returns.

freedos_found() {
  local dir=${FREEDOS_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../shared/freedos}
  [ -f "$dir/freedos-boot-1.44mb.img" ] || return 1
  FREEDOS=$(cd "$dir" && pwd)
}

freedos_missing() {
  echo "no FreeDOS boot floppy in ${FREEDOS_DIR:-../shared/freedos} (FREEDOS_DIR names another folder)"
}

# DOS text: CR LF line ends.
freedos_crlf() { sed 's/\r*$/\r/'; }

freedos_floppy() {  # out, autoexec lines, config lines
  local out=$1 autoexec=$2 config=${3:-FILES=20}
  cp "$FREEDOS/freedos-boot-1.44mb.img" "$out"
  chmod u+w "$out"
  # /F: no pause for F5 and F8 at the start (2 s), /N: no F5 and F8 at all.
  printf '%s\n' "SWITCHES=/F /N" "SHELL=A:\\COMMAND.COM /E:512 /P" "$config" | freedos_crlf >"$out.config"
  printf '%s\n' "@ECHO OFF" "C:" "CD \\" "$autoexec" "C:\\EXITPC.COM" | freedos_crlf >"$out.autoexec"
  mcopy -o -i "$out" "$out.config" ::CONFIG.SYS
  mcopy -o -i "$out" "$out.autoexec" ::AUTOEXEC.BAT
  rm -f "$out.config" "$out.autoexec"
}

freedos_exit_com() {  # file
  # mov al,10h; out 0F4h,al; mov dx,8900h; "Shutdown" a byte at a time
  # (mov al,c; out dx,al); int 20h
  local bytes='\xb0\x10\xe6\xf4\xba\x00\x89' c
  for c in 53 68 75 74 64 6f 77 6e; do bytes+="\\xb0\\x$c\\xee"; done
  printf "$bytes"'\xcd\x20' >"$1"
}

freedos_disk() {  # out, folder
  local out=$1 folder=${2:-}
  rm -f "$out"
  # 520 cylinders x 16 heads x 63 sectors (256 MB, room for video dumps
  # of 16 MB each): a geometry Bochs takes as it is. The file is sparse.
  truncate -s $((520 * 16 * 63 * 512)) "$out"
  echo 'start=2048, type=6' | sfdisk -q "$out" >/dev/null
  # The boot sector tells DOS the partition's place and the geometry.
  mkfs.fat -F 16 --offset 2048 -h 2048 -g 16/63 -n TESTS "$out" >/dev/null
  freedos_exit_com "$out.exit"
  mcopy -i "$out@@1M" "$out.exit" ::EXITPC.COM
  rm -f "$out.exit"
  if [ -n "$folder" ]; then
    local entries=("$folder"/*)
    [ -e "${entries[0]}" ] && mcopy -s -i "$out@@1M" "${entries[@]}" ::
  fi
  return 0
}

freedos_put() {  # disk, files...
  local disk=$1
  shift
  mcopy -o -s -i "$disk@@1M" "$@" ::
}

freedos_get() {  # disk, DOS path, destination
  local path=${2#C:}
  path=${path#c:}
  path=${path//\\//}
  mcopy -s -n -i "$1@@1M" "::/${path#/}" "$3"
}

freedos_qemu() {  # seconds, log, floppy, disk, qemu options...
  local seconds=$1 log=$2 floppy=$3 disk=$4 code=0
  shift 4
  timeout -k 5 "$seconds" qemu-system-i386 -machine pc,accel=tcg -m 16 -display none \
    -drive "file=$floppy,format=raw,if=floppy,index=0,snapshot=on" -drive "file=$disk,format=raw,if=ide,index=0" \
    -boot a -nic none -parallel none -serial none \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 "$@" >"$log" 2>&1 || code=$?
  [ "$code" -eq 33 ]
}

freedos_bochs() {  # seconds, log, floppy, disk, bochsrc lines...
  local seconds=$1 log=$2 floppy=$3 disk=$4 line
  shift 4
  local rc=$log.bochsrc
  {
    echo "romimage: file=/usr/share/bochs/BIOS-bochs-latest"
    echo "vgaromimage: file=$FREEDOS/vgabios-lgpl-0.9c.bin"
    echo "vga: extension=vbe"
    echo "megs: 16"
    echo "cpu: count=1, ips=200000000"
    echo "clock: sync=none, time0=local"
    echo "floppya: 1_44=\"$floppy\", status=inserted"
    echo "ata0-master: type=disk, path=\"$disk\", mode=flat, cylinders=520, heads=16, spt=63"
    echo "boot: floppy"
    echo "floppy_bootsig_check: disabled=1"
    echo "display_library: x"
    echo "port_e9_hack: enabled=1"
    echo "log: $log.bochs"
    echo "panic: action=fatal"
    echo "error: action=report"
    echo "info: action=report"
    for line in "$@"; do echo "$line"; done
  } >"$rc"
  # Debian's Bochs starts in its debugger: tell it to run, or run the
  # caller's debugger commands (the file FREEDOS_BOCHS_COMMANDS).
  if [ -n "${FREEDOS_BOCHS_COMMANDS:-}" ]; then
    cp "$FREEDOS_BOCHS_COMMANDS" "$log.debugger"
  else
    printf 'continue\nquit\n' >"$log.debugger"
  fi
  timeout -k 5 "$seconds" bochs -q -f "$rc" -rc "$log.debugger" >"$log" 2>&1 </dev/null || true
  rm -f "$disk.lock"  # Bochs's own, left behind when it is stopped
  grep -q "Shutdown port: shutdown requested" "$log.bochs" "$log" 2>/dev/null
}

freedos_monitor() {  # socket, commands...
  local socket=$1
  shift
  # Each command's answer is awaited (the next prompt), so that a
  # screendump's file is whole when this returns.
  python3 - "$socket" "$@" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(30)
s.connect(sys.argv[1])
def prompt():
    seen = b""
    while not seen.endswith(b"(qemu) "):
        chunk = s.recv(4096)
        if not chunk:
            break
        seen += chunk
prompt()
for command in sys.argv[2:]:
    s.sendall(command.encode() + b"\n")
    prompt()
s.close()
PY
}
