# VBEP.COM: asks DOSBox's video BIOS and mouse driver the questions
# behind docs/dos-differences.md and writes the answers, 16-bit words, to
# RESULT.BIN; each section starts with a marker word A0xxh.
# scripts/dos/probe-dosbox.sh builds it, runs it and prints the answers.
.code16
.intel_syntax noprefix
.text
.globl _start
_start:
  mov word ptr [outp], offset results

.macro SAVE r
  push bp
  mov bp, word ptr [outp]
  mov word ptr [bp], \r
  add word ptr [outp], 2
  pop bp
.endm
.macro MARK n
  mov ax, \n
  SAVE ax
.endm
.macro VBE fn
  mov ax, \fn
  int 0x10
.endm
.macro PEEK seg, off
  push es
  mov ax, \seg
  mov es, ax
  mov ax, word ptr es:[\off]
  pop es
  SAVE ax
.endm
.macro POKE seg, off, val
  push es
  mov ax, \seg
  mov es, ax
  mov word ptr es:[\off], \val
  pop es
.endm
.macro WIN n
  mov bx, 0
  mov dx, \n
  VBE 0x4F05
.endm
.macro MOUSE fn
  mov ax, \fn
  int 0x33
.endm
.macro MPOS
  MOUSE 3
  SAVE bx
  SAVE cx
  SAVE dx
.endm

  # Section A001: text mode; A002: mode information of 111h; A003: mode
  # 111h (window, far window function, line length, display start, the
  # mouse); A004: 111h again keeping memory; A005: clearing; A006: what
  # mode 03h does to video memory; A007: modes refused and LFB; A011-A014:
  # line lengths in bytes, maximum, too long, odd; 112h and 110h.
  # 1: text mode, the current mode; window control in text mode
  MARK 0xA001
  VBE 0x4F03
  SAVE ax
  SAVE bx
  WIN 0
  SAVE ax
  # mouse in text mode: reset, position
  MOUSE 0
  SAVE ax
  SAVE bx
  MPOS
  # text memory through B800 and what A000 shows in text mode
  PEEK 0xB800, 0
  PEEK 0xA000, 0

  # 2: mode info of 111h, the window function
  MARK 0xA002
  mov cx, 0x111
  mov di, offset info
  VBE 0x4F01
  SAVE ax
  mov ax, word ptr [info+12]
  mov word ptr [winfunc], ax
  SAVE ax
  mov ax, word ptr [info+14]
  mov word ptr [winfunc+2], ax
  SAVE ax

  # 3: set 111h; fill bank 0 word 0 and bank 31 word 0; window, display start after the set
  MARK 0xA003
  mov bx, 0x111
  VBE 0x4F02
  SAVE ax
  VBE 0x4F03
  SAVE bx
  POKE 0xA000, 0, 0x1234
  WIN 31
  SAVE ax
  POKE 0xA000, 0xFFFE, 0x5678
  mov bx, 0x0100
  VBE 0x4F05
  SAVE ax
  SAVE dx
  # window by the far function
  mov bx, 0
  mov dx, 5
  .byte 0xFF, 0x1E
  .word winfunc
  SAVE ax
  mov bx, 0x0100
  VBE 0x4F05
  SAVE dx
  # line length 1560 px, then read back; display start
  mov bx, 0
  mov cx, 1560
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  mov bx, 1
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  mov bx, 0
  mov cx, 100
  mov dx, 50
  VBE 0x4F07
  SAVE ax
  mov bx, 1
  VBE 0x4F07
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  # mouse reset in mode 111h: position; ranges clamp; set position
  MOUSE 0
  SAVE ax
  MPOS
  mov cx, 1
  mov dx, 256
  MOUSE 7
  mov cx, 50
  mov dx, 305
  MOUSE 8
  MPOS
  mov cx, 0
  mov dx, 50
  MOUSE 4
  MPOS
  mov cx, 1000
  mov dx, 1000
  MOUSE 4
  MPOS
  MOUSE 0
  MPOS
  # motion counters after reset
  MOUSE 0x0B
  SAVE cx
  SAVE dx

  # 4: set 111h keeping memory: memory, line length, display start, window
  MARK 0xA004
  mov bx, 0x8111
  VBE 0x4F02
  SAVE ax
  mov bx, 0x0100
  VBE 0x4F05
  SAVE dx
  WIN 0
  PEEK 0xA000, 0
  WIN 31
  PEEK 0xA000, 0xFFFE
  mov bx, 1
  VBE 0x4F06
  SAVE bx
  SAVE cx
  mov bx, 1
  VBE 0x4F07
  SAVE cx
  SAVE dx

  # 5: set 111h clearing memory
  MARK 0xA005
  mov bx, 0x111
  VBE 0x4F02
  SAVE ax
  WIN 0
  PEEK 0xA000, 0
  WIN 31
  PEEK 0xA000, 0xFFFE
  WIN 32
  SAVE ax
  PEEK 0xA000, 0

  # 6: text mode over graphics: what mode 03h does to video memory
  MARK 0xA006
  WIN 0
  POKE 0xA000, 0, 0x1111
  POKE 0xA000, 0x8000, 0x2222
  WIN 8
  POKE 0xA000, 0, 0x3333
  WIN 31
  POKE 0xA000, 0xFFFE, 0x4444
  mov ax, 0x0003
  int 0x10
  PEEK 0xB800, 0
  VBE 0x4F03
  SAVE bx
  mov bx, 0x8111
  VBE 0x4F02
  SAVE ax
  WIN 0
  PEEK 0xA000, 0
  PEEK 0xA000, 2
  PEEK 0xA000, 4
  PEEK 0xA000, 0x8000
  WIN 8
  PEEK 0xA000, 0
  WIN 31
  PEEK 0xA000, 0xFFFE

  # 7: 4F02 of a mode not offered; mode 03h through VBE; 4F02 with bit 14
  MARK 0xA007
  mov bx, 0x11B
  VBE 0x4F02
  SAVE ax
  VBE 0x4F03
  SAVE bx
  mov bx, 0x4111
  VBE 0x4F02
  SAVE ax
  mov bx, 0x0003
  VBE 0x4F02
  SAVE ax
  VBE 0x4F03
  SAVE bx
  MOUSE 0
  MPOS
  mov bx, 0x111
  VBE 0x4F02
  MARK 0xA011
  # BL=02: set in bytes (3120)
  mov bx, 2
  mov cx, 3120
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  # BL=03: maximum
  mov bx, 3
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  MARK 0xA012
  # BL=00 too long: 5000 px
  mov bx, 0
  mov cx, 5000
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  # BL=00 odd: 1561 px
  mov bx, 0
  mov cx, 1561
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  # BL=00 smaller than the mode: 320 px
  mov bx, 0
  mov cx, 320
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  MARK 0xA013
  # 32-bit mode 112h: 1560 px
  mov bx, 0x112
  VBE 0x4F02
  mov bx, 0
  mov cx, 1560
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  mov bx, 3
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  MARK 0xA014
  # 15-bit 110h: 1560
  mov bx, 0x110
  VBE 0x4F02
  mov bx, 0
  mov cx, 1560
  VBE 0x4F06
  SAVE ax
  SAVE bx
  SAVE cx
  SAVE dx
  # display start beyond memory / odd x
  mov bx, 0
  mov cx, 919
  mov dx, 120
  VBE 0x4F07
  SAVE ax
  mov bx, 0x80
  mov cx, 3
  mov dx, 5000
  VBE 0x4F07
  SAVE ax
  mov bx, 5
  VBE 0x4F07
  SAVE ax
  # unknown function
  VBE 0x4F09
  SAVE ax
  mov ax, 0x0003
  int 0x10
  MARK 0xA0FF

  # write the results
  mov ah, 0x3C
  xor cx, cx
  mov dx, offset fname
  int 0x21
  mov bx, ax
  mov cx, word ptr [outp]
  sub cx, offset results
  mov dx, offset results
  mov ah, 0x40
  int 0x21
  mov ah, 0x3E
  int 0x21
  mov ax, 0x4C00
  int 0x21

fname: .asciz "RESULT.BIN"
.p2align 2
outp: .word 0
winfunc: .long 0
info: .fill 512, 1, 0
results: .fill 2048, 1, 0
