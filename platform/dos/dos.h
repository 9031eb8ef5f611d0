// The DOS build's machine-level helpers (crt0.S) and what the platform
// layer shares between its files.
#pragma once

#include <cstdint>

// The registers of a real-mode interrupt or far call.
struct DosRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
  uint16_t ds, es;
  uint16_t flags;  // as the handler returned them
};
static_assert(sizeof(DosRegisters) == 36);

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

extern "C" {
// Far call to `target` (segment in the high word) with the registers of
// `regs`, as an interrupt handler when `interrupt` is nonzero; the returned
// registers and flags land in `regs`. Gives the flags.
uint32_t DosCall(uint32_t target, DosRegisters* regs, uint32_t interrupt);
void EnterUnrealMode();
// The mouse event handler's far entry (code segment offset).
void DosMouseEntry();
// Called by DosMouseEntry with the driver's AX, BX, CX, DX, SI, DI in
// mouse_registers.
void DosMouseEvent();
extern uint16_t mouse_registers[6];
// The data segment and the PSP, set by the start-up code.
extern uint16_t dos_data_segment;
extern uint16_t dos_psp_segment;
// Entry from the start-up code: the platform's start, then DosProgram.
[[noreturn]] void DosStart();
}

namespace dos {

// The program's main routine (one per executable).
void DosProgram();

// Linear address of a pointer (an offset from DS) and back.
uint32_t Linear(const void* pointer);
void* FromLinear(uint32_t linear);

// Software interrupt `vector` with the registers in `regs`.
uint16_t Interrupt(uint8_t vector, DosRegisters& regs);

// int 21h 3Fh: up to `count` bytes of `handle` (pc::DosRead reads through
// the read cache, platform/dos/readcache.h).
uint16_t ReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t& got);

}  // namespace dos
