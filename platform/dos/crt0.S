// Start-up and the machine-level helpers of the DOS build.
//
// The executable has one code segment (CS, offsets from 0) and one data
// segment (DS = ES = SS, offsets from 0) that follows the code paragraph-
// aligned in the image. The compiled code is 32-bit code with operand and
// address size prefixes: it calls with calll and returns with retl, keeps
// pointers as 32-bit offsets from DS, and needs a 386 and an x87.
//
// Memory beyond the data segment (the DOS heap, the A000h window, the BIOS
// data area) is reached with plain 32-bit offsets from DS: "unreal mode".
// At start-up the processor enters protected mode for a moment, loads DS,
// ES, FS, GS and SS with 4 GB descriptors, and returns to real mode; the
// 4 GB limits stay in the segment caches while real-mode segment values
// are loaded again. This cannot work in virtual 8086 mode (EMM386, QEMM,
// a Windows DOS box), which the start-up detects and refuses.

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        // DS = ES = PSP here. Only 8086 instructions until the 386 test.
        mov     %cs, %ax
        add     $__code_paragraphs, %ax      // the data segment
        mov     %ax, %cs:data_segment
        mov     %es, %cs:psp_segment
        mov     %ax, %ds
        cli
        mov     %ax, %ss
        mov     $__stack_top, %sp
        sti
        cld

        // 386 or later: on an 8086 flags bits 12-15 stay set, on a 286 in
        // real mode they stay clear.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      .Lno386
        mov     %cx, %ax
        or      $0xF000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        jz      .Lno386
        push    %cx
        popf

        // An x87: the machine status word's EM bit is clear (with it set,
        // every x87 instruction traps, and a handler that only returns
        // would leave fninit looping), and after fninit the status word
        // reads 0 and the control word 037Fh.
        smsw    %ax
        test    $4, %al
        jnz     .Lno387
        fninit
        movw    $0x5A5A, fpu_probe
        fnstsw  fpu_probe
        cmpw    $0, fpu_probe
        jne     .Lno387
        fnstcw  fpu_probe
        movw    fpu_probe, %ax
        and     $0x103F, %ax
        cmp     $0x003F, %ax
        jne     .Lno387

        // Virtual 8086 mode: the machine status word's PE bit is set.
        smsw    %ax
        test    $1, %al
        jnz     .Lv86

        // From here on 386 code. Upper halves of the registers are zero.
        xorl    %eax, %eax
        movw    %ds, %ax
        movl    %eax, %ebx
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        movl    $__stack_top, %esp

        // Clear the BSS (the stack lies above it, left as it is).
        movw    %ds, %ax
        movw    %ax, %es
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        movl    %ecx, %edx
        shrl    $2, %ecx
        xorl    %eax, %eax
        rep stosl %eax, %es:(%edi)              // four bytes a step,
        movl    %edx, %ecx
        andl    $3, %ecx
        rep stosb %al, %es:(%edi)               // then the last few
        xorl    %edx, %edx

        // For the C++ code (after the BSS clear: they live there).
        movw    %ds, dos_data_segment
        movw    %cs:psp_segment, %ax
        movw    %ax, dos_psp_segment

        calll   EnterUnrealMode

        // 53-bit precision, all exceptions masked, round to nearest.
        fninit
        fldcw   fpu_control

        // Static constructors.
        movl    $__init_array_start, %esi
.Lctor:
        cmpl    $__init_array_end, %esi
        jae     .Lctors_done
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     .Lctor
.Lctors_done:
        calll   DosStart                     // does not return

.Lno386:
        mov     $msg_no386, %dx
        jmp     .Lfail
.Lno387:
        mov     $msg_no387, %dx
        jmp     .Lfail
.Lv86:
        mov     $msg_v86, %dx
.Lfail:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

// The data segment and the PSP, kept in the code segment so that the mouse
// event entry finds them whatever DS holds.
data_segment:   .word 0
psp_segment:    .word 0

// ------------------------------------------------------------ unreal mode

// void EnterUnrealMode(): gives DS, ES, FS, GS and SS 4 GB limits and
// leaves their real-mode values as they were. Interrupts are off meanwhile.
        .section .text.EnterUnrealMode, "ax"
        .globl  EnterUnrealMode
EnterUnrealMode:
#ifdef DOS_WITHOUT_UNREAL_MODE
        // The control build of scripts/test-bochs.sh: the switch left out,
        // which only a PC that enforces real-mode segment limits notices.
        retl
#endif
        pushfl
        pushl   %eax
        pushl   %ebx
        cli
        xorl    %eax, %eax
        movw    %ds, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, gdt_base
        lgdtl   gdt_pointer
        movw    %ds, %bx
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:
        movw    $8, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %fs
        movw    %ax, %gs
        movw    %ax, %ss
        movl    %cr0, %eax
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:
        movw    %bx, %ss
        movw    %bx, %ds
        popw    %gs
        popw    %fs
        popw    %es
        popl    %ebx
        popl    %eax
        popfl
        retl

// ------------------------------------------------ interrupts and far calls

// uint32_t DosCall(uint32_t target, DosRegisters* regs, uint32_t interrupt)
// Loads the registers of the record (EAX..EBP, DS, ES), calls the far
// address `target` (offset in the low word) as an interrupt handler when
// `interrupt` is nonzero (flags pushed first) or as a far procedure, and
// stores the registers and flags it returns with into the record.
// Reentrant: the mouse event handler may call it while it runs.
//
// The caller's flags come back as they were, the interrupt flag above all:
// a BIOS may return with interrupts off (SeaVGABIOS's window function
// starts with cli and ends with lret), and the clock and the mouse would
// stop from the first bank switch on.
//
// Record layout (platform/dos/dos.h): eax 0, ebx 4, ecx 8, edx 12, esi 16,
// edi 20, ebp 24, ds 28, es 30, flags 32.
        .section .text.DosCall, "ax"
        .globl  DosCall
DosCall:
        pushfl
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        // 28 bytes saved + 4 return address: target 32, regs 36, interrupt 40.
        movl    36(%esp), %esi
        pushl   %esi                         // the record, for afterwards
        pushl   36(%esp)                     // the far target at (%esp)
        cmpl    $0, 48(%esp)
        movw    30(%esi), %es
        movl    0(%esi), %eax
        movl    4(%esi), %ebx
        movl    8(%esi), %ecx
        movl    12(%esi), %edx
        movl    20(%esi), %edi
        movl    24(%esi), %ebp
        pushw   28(%esi)
        movl    16(%esi), %esi
        popw    %ds
        je      .Lfar
        pushfw                               // as int does: flags, then
        cli                                  // the handler starts with IF clear
        lcallw  *2(%esp)
        jmp     .Lback
.Lfar:
        lcallw  *(%esp)
.Lback:
        // Back with the handler's registers; SS is still our data segment.
        pushfw
        pushl   %esi
        movl    10(%esp), %esi               // the record
        movl    %eax, %ss:0(%esi)
        movl    %ebx, %ss:4(%esi)
        movl    %ecx, %ss:8(%esi)
        movl    %edx, %ss:12(%esi)
        movl    %edi, %ss:20(%esi)
        movl    %ebp, %ss:24(%esi)
        movw    %ds, %ss:28(%esi)
        movw    %es, %ss:30(%esi)
        popl    %eax
        movl    %eax, %ss:16(%esi)
        popw    %ax
        movw    %ax, %ss:32(%esi)
        addl    $8, %esp                     // the far target and the record
        cld
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        movzwl  %ax, %eax
        popfl                                // the caller's interrupt flag
        retl

// void pc::SetWindow(uint32_t address, uint16_t window, uint16_t position)
// (platform/pc.h), here rather than in pc.cpp: the drawing moves the window
// thousands of times a screen. The far call DosCall would make with AX
// 4F05h, BX `window`, DX `position` and the other registers zero (DS and
// ES our data segment), without the register record; nothing at address
// 0. The caller's registers and flags come back as they were (the
// interrupt flag above all, see DosCall); ECX and EDX are the caller's to
// lose. The program's code never uses FS and GS.
        .section .text.SetWindow, "ax"
        .globl  _ZN2pc9SetWindowEjtt
_ZN2pc9SetWindowEjtt:
        cmpl    $0, 4(%esp)
        je      1f
        pushfl
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        // 24 bytes saved + 4 return address: address 28, window 32, position 36.
        movzwl  32(%esp), %ebx
        movzwl  36(%esp), %edx
        movl    $0x4F05, %eax
        xorl    %ecx, %ecx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        lcallw  *28(%esp)
        cld
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        popfl                                // the caller's interrupt flag
1:
        retl

// ------------------------------------------------------ mouse event entry

// The far procedure handed to the mouse driver (int 33h, 0Ch). It keeps
// every register and the x87 state, switches to our data segment and a
// stack of its own, calls DosMouseEvent with the registers the driver
// passed, and returns far.
        .section .text.DosMouseEntry, "ax"
        .globl  DosMouseEntry
DosMouseEntry:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %cs:data_segment, %bp
        movw    %bp, %ds
        movw    %bp, %es
        movw    %ax, mouse_registers + 0
        movw    %bx, mouse_registers + 2
        movw    %cx, mouse_registers + 4
        movw    %dx, mouse_registers + 6
        movw    %si, mouse_registers + 8
        movw    %di, mouse_registers + 10
        movw    %ss, %bx
        movl    %esp, %ecx
        movw    %bp, %ss
        movl    $mouse_stack_top, %esp
        pushl   %ecx
        pushw   %bx
        subl    $108, %esp
        fnsave  (%esp)
        fldcw   fpu_control
        cld
        calll   DosMouseEvent
        frstor  (%esp)
        addl    $108, %esp
        popw    %bx
        popl    %ecx
        movw    %bx, %ss
        movl    %ecx, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        lretw

// ------------------------------------------------------------------- data

        .section .data.crt0, "aw"
        .balign 8
gdt:
        .quad   0
        // Data, base 0, limit 4 GB (4 KB granularity), 16-bit, writable.
        .word   0xFFFF, 0x0000
        .byte   0x00, 0x92, 0x8F, 0x00
gdt_pointer:
        .word   16 - 1
gdt_base:
        .long   0
fpu_control:
        .word   0x027F
fpu_probe:
        .word   0
msg_no386:
        .ascii  "This program needs a 386 or later processor.\r\n$"
msg_no387:
        .ascii  "This program needs a math coprocessor (387 or a 486DX and later).\r\n$"
msg_v86:
        .ascii  "This program runs in real mode only: the processor is in virtual 8086\r\n"
        .ascii  "mode (EMM386, QEMM, a Windows DOS box...). Start DOS without a memory\r\n"
        .ascii  "manager that uses it, or run the program in DOSBox.\r\n$"

        .globl  mouse_registers
        .section .bss.mouse, "aw", @nobits
        .balign 4
mouse_registers:
        .space  12
mouse_stack:
        .space  4096
mouse_stack_top:

        .section .note.GNU-stack, "", @progbits
