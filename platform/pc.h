// The PC as the programs see it: the narrow set of services a DOS real-mode
// program reaches directly. Everything the system's own code does to the
// machine goes through this header and nothing else.
//
//   - software interrupts with a register record (video BIOS 10h, mouse 33h)
//   - far calls to BIOS entry points handed out as segment:offset addresses
//     (the VBE window function of a mode's WinFuncPtr)
//   - the 64 KB video window at segment A000h
//   - I/O ports, interrupt masking
//   - DOS: files, heap, console, program exit
//   - BIOS keyboard, clock, random generator
//
// Every call into the PC costs a fixed amount of virtual time, so a program
// that busy-polls (the retrace bit, the mouse, the keyboard) still sees time
// pass. A polling loop that keeps asking the same questions and getting the
// same answers passes in one step to the last round before an answer can
// change, so a program must not count the rounds of such a loop (see
// platform/emulated/clock.cpp). Reading and writing the window itself is plain
// memory access.
#pragma once

#include <cstdint>

namespace pc {

// ---------------------------------------------------------------- registers

// A far procedure the mouse driver calls as its event handler (int 33h, 0Ch).
// It receives the registers the driver passes: AX condition mask, BX button
// state, CX x, DX y, SI/DI raw mickey counts.
struct Registers;
using FarProcedure = void (*)(const Registers&);

// The register record of a software interrupt or a far call. Unused
// registers are zero. `buffer` stands for the far data pointer a function
// takes (ES:DI for VBE 00h/01h, ES:DX for int 10h 10h/17h); the caller
// provides as many bytes as the function defines. `procedure` stands for
// the far code pointer ES:DX of int 33h function 0Ch.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0, ds = 0, es = 0;
  void* buffer = nullptr;
  FarProcedure procedure = nullptr;
};

// Raise software interrupt `vector` (10h video BIOS, 33h mouse driver) with
// the registers in `regs`; the registers as the handler left them come back
// in `regs`. Unknown vectors return the registers unchanged.
void Intr(uint8_t vector, Registers& regs);

// Far call to a BIOS entry point (a segment:offset address taken from a
// BIOS structure, segment in the high word). An address the BIOS never
// handed out does nothing.
void CallFar(uint32_t address, Registers& regs);

// Far call to a VBE window function (the WinFuncPtr of a mode): function
// 05h "set window" with AX 4F05h, BX `window` (BH 0, BL the window), DX
// `position`, all other registers zero, what comes back left unread; the
// same as CallFar with those registers. Banked drawing moves the window
// thousands of times a screen, so it has a call of its own without the
// register record.
void SetWindow(uint32_t address, uint16_t window, uint16_t position);

// ------------------------------------------------------------------ video

// The window at A000h:0000: 65,536 bytes of whatever the adapter maps
// there now (the selected bank of video memory, or the character generator
// plane while it is mapped). The address changes when the window moves;
// take it anew after every window function call. An access of up to four
// bytes at any 16-bit offset stays inside host memory.
namespace detail {
extern uint8_t* window;
}
inline uint8_t* Window() { return detail::window; }

// ---------------------------------------------------------------- ports

uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
// One 16-bit write: low byte to `port`, high byte to `port` + 1.
void PortOut16(uint16_t port, uint16_t value);

// Processor interrupt flag (cli / sti). While disabled, the mouse driver
// holds back calls of the event handler.
void DisableInterrupts();
void EnableInterrupts();

// ------------------------------------------------------------------- DOS

// DOS error codes as int 21h reports them.
enum : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
};

// Open an existing file for reading by a DOS path relative to the current
// directory (backslash separators, names matched without regard to case).
uint16_t DosOpen(const char* path, uint16_t& handle);
// Read up to `count` bytes; `got` tells how many arrived (fewer at the end
// of the file).
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got);
// Position at a byte offset from the start of the file.
uint16_t DosSeek(uint16_t handle, uint32_t offset);
uint16_t DosClose(uint16_t handle);

// Heap memory. DosAlloc gives nullptr when the heap cannot hold `bytes`
// more; DosFree takes the size the block was allocated with.
void* DosAlloc(uint32_t bytes);
void DosFree(void* block, uint32_t bytes);

// Text on the console's error stream.
void ConsoleWrite(const char* text);

// End the program with an exit code. Does not return.
[[noreturn]] void DosExit(uint8_t code);

// --------------------------------------------------------------- keyboard

// True when a character is waiting; the character stays in the buffer.
bool KeyPressed();
// Take one character, waiting for it if none is there. An extended key
// arrives as 0, and the next read gives its scan code.
uint8_t ReadKey();

// ------------------------------------------------------ clock and random

// BIOS timer ticks since midnight (about 18.2 per second).
uint32_t ClockTicks();
// Seed the generator once from the clock (or from the seed the machine
// was started with).
void Randomize();
// A pseudo-random integer from 0 to n - 1 (0 when n is 0).
uint16_t Random(uint16_t n);

}  // namespace pc
