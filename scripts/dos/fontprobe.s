# FONT.COM: copies the 256 character shapes of DOSBox's character
# generator (plane 2, 32 bytes a character) to FONT.BIN the way the
# programs' driver reads them at start-up (vesa/font.cpp).
# scripts/dos/probe-dosbox.sh builds it, runs it and names the characters
# whose 16 rows differ from the emulated PC's font.
.code16
.intel_syntax noprefix
.text
.globl _start
_start:
  mov ax, 0x1103
  mov bx, 0x0004
  int 0x10
  cli
  mov dx, 0x3C4
  mov ax, 0x0100
  out dx, ax
  mov ax, 0x0402
  out dx, ax
  mov ax, 0x0704
  out dx, ax
  mov ax, 0x0300
  out dx, ax
  mov dx, 0x3CE
  mov ax, 0x0204
  out dx, ax
  mov ax, 0x0005
  out dx, ax
  mov ax, 0x0406
  out dx, ax
  sti
  push ds
  mov ax, 0xA000
  mov ds, ax
  xor si, si
  mov di, offset buf
  mov cx, 4096
  cld
  rep movsw
  pop ds
  mov dx, 0x3C4
  mov ax, 0x0100
  out dx, ax
  mov ax, 0x0302
  out dx, ax
  mov ax, 0x0304
  out dx, ax
  mov ax, 0x0300
  out dx, ax
  mov dx, 0x3CE
  mov ax, 0x0004
  out dx, ax
  mov ax, 0x1005
  out dx, ax
  mov ax, 0x0E06
  out dx, ax
  mov ax, 0x1103
  mov bx, 0
  int 0x10
  mov ah, 0x3C
  xor cx, cx
  mov dx, offset fname
  int 0x21
  mov bx, ax
  mov cx, 8192
  mov dx, offset buf
  mov ah, 0x40
  int 0x21
  mov ah, 0x3E
  int 0x21
  mov ax, 0x4C00
  int 0x21
fname: .asciz "FONT.BIN"
.p2align 2
buf: .fill 8192, 1, 0
