# RUNDOS.COM: runs one DOS program for scripts/test-dos.sh and keeps what
# the shell cannot: its standard error (in ERR.TXT) and its exact exit code
# (in RC.TXT, decimal). Usage: RUNDOS PROGRAM.EXE
# Built by the test with: clang --target=i386-pc-none-elf -m16 -c, then
# ld -Ttext=0x100 --oformat binary.
.code16
.intel_syntax noprefix
.text
.globl _start
_start:
  cld
  mov sp, offset stack_top
  # Give back the memory above this program, so that the child fits.
  mov bx, offset stack_top + 15
  shr bx, 4
  mov ah, 0x4A
  int 0x21
  jc fail

  # The program's name: the first word of the command tail.
  mov si, 0x81
  mov di, offset program
skip_blanks:
  lodsb
  cmp al, ' '
  je skip_blanks
  cmp al, 9
  je skip_blanks
copy_name:
  cmp al, ' '
  jbe name_done
  stosb
  lodsb
  jmp copy_name
name_done:
  mov byte ptr [di], 0
  cmp di, offset program
  je fail

  # Standard error into ERR.TXT.
  mov ah, 0x3C
  xor cx, cx
  mov dx, offset err_name
  int 0x21
  jc fail
  mov bx, ax
  mov cx, 2
  mov ah, 0x46
  int 0x21
  jc fail
  mov ah, 0x3E
  int 0x21

  # Run it with the environment of this program and an empty tail.
  mov word ptr [block + 2], offset empty_tail
  mov word ptr [block + 4], cs
  mov word ptr [block + 6], 0x5C
  mov word ptr [block + 8], cs
  mov word ptr [block + 10], 0x6C
  mov word ptr [block + 12], cs
  mov ax, cs
  mov es, ax
  mov bx, offset block
  mov dx, offset program
  mov word ptr cs:[saved_sp], sp
  mov ax, 0x4B00
  int 0x21
  cli
  mov bx, cs
  mov ss, bx
  mov sp, word ptr cs:[saved_sp]
  sti
  mov ds, bx
  mov es, bx
  jc fail
  mov ah, 0x4D
  int 0x21
  mov byte ptr [code], al

  # The exit code in decimal into RC.TXT.
  mov di, offset digits + 3
  xor ah, ah
  mov bl, 10
  mov cx, 0
to_decimal:
  div bl
  add ah, '0'
  dec di
  mov byte ptr [di], ah
  inc cx
  xor ah, ah
  test al, al
  jnz to_decimal
  push di
  push cx
  mov ah, 0x3C
  xor cx, cx
  mov dx, offset rc_name
  int 0x21
  pop cx
  pop dx
  jc fail
  mov bx, ax
  mov ah, 0x40
  int 0x21
  mov ah, 0x3E
  int 0x21
  mov al, byte ptr [code]
  mov ah, 0x4C
  int 0x21

fail:
  mov ax, 0x4CFF
  int 0x21

err_name: .asciz "ERR.TXT"
rc_name: .asciz "RC.TXT"
empty_tail: .byte 0, 13
digits: .byte 0, 0, 0
code: .byte 0
.p2align 1
saved_sp: .word 0
block: .fill 14, 1, 0
program: .fill 128, 1, 0
stack: .fill 512, 1, 0
stack_top:
