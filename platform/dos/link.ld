/* The DOS executable's image: the code segment at offset 0, then the data
   segment (read-only data, data, BSS, stack) paragraph-aligned after it,
   with offsets from 0 again. tools/mzexe.cpp writes the MZ header. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

STACK_SIZE = 8192;

SECTIONS
{
  .text 0 : AT(0) {
    *(.text.start)
    *(.text .text.*)
  }
  __code_end = .;
  __code_paragraphs = (__code_end + 15) / 16;

  .data 0 : AT(__code_paragraphs * 16) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    __init_array_end = .;
    *(.data .data.*)
  }
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  .stack (NOLOAD) : {
    . = . + STACK_SIZE;
    __stack_top = .;
  }
  __data_end = .;
  ASSERT(__code_end <= 0x10000, "the code does not fit one 64 KB segment")
  ASSERT(__data_end <= 0x10000, "the data, BSS and stack do not fit one 64 KB segment")

  __mz_data_paragraph = __code_paragraphs;

  /DISCARD/ : {
    *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*)
  }
}
