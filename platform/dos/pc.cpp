// The PC of platform/pc.h on a real PC under DOS: the BIOS, the mouse
// driver and DOS through software interrupts, the video window and the
// heap through unreal-mode pointers (crt0.S).
#include "platform/pc.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/hooks.h"
#include "platform/dos/readcache.h"

namespace pc::detail {
uint8_t* window = nullptr;
}

uint16_t dos_data_segment = 0;
uint16_t dos_psp_segment = 0;

namespace dos {

namespace {

uint32_t dataBase = 0;  // linear address of DS:0000

// Heap accounting, as the emulated PC's --heap: bytes handed out against
// the limit, not paragraphs.
constexpr uint32_t kHeapLimit = 512 * 1024;
uint32_t heapInUse = 0;

pc::FarProcedure mouseProcedure = nullptr;

uint32_t seed = 0;

bool scanCodeWaiting = false;
uint8_t waitingScanCode = 0;

// Segment and offset of a linear address below 1 MB, offset under 16.
void SegmentOffset(const void* pointer, uint16_t& segment, uint16_t& offset) {
  const uint32_t linear = Linear(pointer);
  segment = uint16_t(linear >> 4);
  offset = uint16_t(linear & 15);
}

uint32_t IntVector(uint8_t vector) {
  const auto* table = static_cast<const uint32_t*>(FromLinear(0));
  return table[vector];
}

void FromRecord(const pc::Registers& regs, DosRegisters& r) {
  r = DosRegisters{};
  r.eax = regs.ax;
  r.ebx = regs.bx;
  r.ecx = regs.cx;
  r.edx = regs.dx;
  r.esi = regs.si;
  r.edi = regs.di;
  r.ebp = regs.bp;
  r.ds = dos_data_segment;
  r.es = dos_data_segment;
}

void ToRecord(const DosRegisters& r, pc::Registers& regs) {
  regs.ax = uint16_t(r.eax);
  regs.bx = uint16_t(r.ebx);
  regs.cx = uint16_t(r.ecx);
  regs.dx = uint16_t(r.edx);
  regs.si = uint16_t(r.esi);
  regs.di = uint16_t(r.edi);
  regs.bp = uint16_t(r.ebp);
}

// int 21h with DS:DX pointing at `pointer`.
uint16_t DosWithBuffer(DosRegisters& r, const void* pointer) {
  uint16_t segment = 0;
  uint16_t offset = 0;
  SegmentOffset(pointer, segment, offset);
  r.ds = segment;
  r.edx = offset;
  return Interrupt(0x21, r);
}

}  // namespace

uint32_t Linear(const void* pointer) { return dataBase + uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

void* FromLinear(uint32_t linear) { return reinterpret_cast<void*>(uintptr_t(linear - dataBase)); }

uint16_t Interrupt(uint8_t vector, DosRegisters& regs) {
  return uint16_t(DosCall(IntVector(vector), &regs, 1));
}

uint16_t ReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  DosRegisters r{};
  r.eax = 0x3F00;
  r.ebx = handle;
  r.ecx = count;
  got = 0;
  if (DosWithBuffer(r, buffer) & kCarryFlag) return uint16_t(r.eax);
  got = uint16_t(r.eax);
  return pc::kDosOk;
}

// DOS calls the platform layer's own code makes (the hooks).
uint16_t Create(const char* path, uint16_t& handle) {
  DosRegisters r{};
  r.eax = 0x3C00;
  r.ecx = 0;
  if (DosWithBuffer(r, path) & kCarryFlag) return uint16_t(r.eax);
  handle = uint16_t(r.eax);
  return pc::kDosOk;
}

uint16_t Write(uint16_t handle, const void* buffer, uint16_t count) {
  DosRegisters r{};
  r.eax = 0x4000;
  r.ebx = handle;
  r.ecx = count;
  if (DosWithBuffer(r, buffer) & kCarryFlag) return uint16_t(r.eax);
  return uint16_t(r.eax) == count ? pc::kDosOk : uint16_t(0xFFFF);
}

uint16_t Delete(const char* path) {
  DosRegisters r{};
  r.eax = 0x4100;
  if (DosWithBuffer(r, path) & kCarryFlag) return uint16_t(r.eax);
  return pc::kDosOk;
}

const char* Environment(const char* name) {
  const uint16_t envSegment = *static_cast<const uint16_t*>(FromLinear(uint32_t(dos_psp_segment) * 16 + 0x2C));
  const char* entry = static_cast<const char*>(FromLinear(uint32_t(envSegment) * 16));
  const size_t length = std::strlen(name);
  while (*entry != 0) {
    if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
    entry += std::strlen(entry) + 1;
  }
  return nullptr;
}

}  // namespace dos

extern "C" void DosMouseEvent() {
  if (dos::mouseProcedure == nullptr) return;
  pc::Registers regs;
  regs.ax = mouse_registers[0];
  regs.bx = mouse_registers[1];
  regs.cx = mouse_registers[2];
  regs.dx = mouse_registers[3];
  regs.si = mouse_registers[4];
  regs.di = mouse_registers[5];
  dos::mouseProcedure(regs);
}

extern "C" void DosStart() {
  dos::dataBase = uint32_t(dos_data_segment) * 16;
  pc::detail::window = static_cast<uint8_t*>(dos::FromLinear(0xA0000));
  dos::ReadHooks();
  dos::PushHookKeys();
  dos::DosProgram();
  pc::DosExit(0);
}

namespace pc {



void Intr(uint8_t vector, Registers& regs) {
  DosRegisters r;
  dos::FromRecord(regs, r);
  const uint8_t function = uint8_t(regs.ax >> 8);
  bool modeSet = false;
  if (vector == 0x10) {
    if (function == 0x4F || function == 0x10 || function == 0x11) {
      if (regs.buffer != nullptr) {
        uint16_t segment = 0;
        uint16_t offset = 0;
        dos::SegmentOffset(regs.buffer, segment, offset);
        r.es = segment;
        if (function == 0x4F) {
          r.edi = offset;
        } else {
          r.edx = offset;
        }
      }
    }
    modeSet = regs.ax == 0x4F02 || function == 0x00;
    if (modeSet) dos::BeforeModeSet();
  } else if (vector == 0x33 && regs.ax == 0x000C) {
    dos::mouseProcedure = regs.procedure;
    if (regs.procedure != nullptr) {
      uint16_t codeSegment = 0;
      __asm__ volatile("movw %%cs, %0" : "=r"(codeSegment));
      r.es = codeSegment;
      r.edx = uint16_t(reinterpret_cast<uintptr_t>(&DosMouseEntry));
    } else {
      r.es = 0;
      r.edx = 0;
      r.ecx = 0;
    }
  }
  dos::Interrupt(vector, r);
  if (modeSet) EnterUnrealMode();
  dos::ToRecord(r, regs);
}

void CallFar(uint32_t address, Registers& regs) {
  if (address == 0) return;
  DosRegisters r;
  dos::FromRecord(regs, r);
  DosCall(address, &r, 0);
  dos::ToRecord(r, regs);
}

// SetWindow is the far call itself, in crt0.S: the drawing makes thousands
// of them a screen.

uint8_t PortIn8(uint16_t port) {
  uint8_t value;
  __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void PortOut8(uint16_t port, uint8_t value) { __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void PortOut16(uint16_t port, uint16_t value) { __asm__ volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

void DisableInterrupts() { __asm__ volatile("cli" ::: "memory"); }
void EnableInterrupts() { __asm__ volatile("sti" ::: "memory"); }

uint16_t DosOpen(const char* path, uint16_t& handle) {
  DosRegisters r{};
  r.eax = 0x3D00;  // read only
  if (dos::DosWithBuffer(r, path) & kCarryFlag) return uint16_t(r.eax);
  handle = uint16_t(r.eax);
  return kDosOk;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  return dos::CachedRead(handle, buffer, count, got);
}

uint16_t DosSeek(uint16_t handle, uint32_t offset) {
  dos::FlushReadCache(handle);
  DosRegisters r{};
  r.eax = 0x4200;
  r.ebx = handle;
  r.ecx = offset >> 16;
  r.edx = offset & 0xFFFF;
  r.ds = dos_data_segment;
  if (dos::Interrupt(0x21, r) & kCarryFlag) return uint16_t(r.eax);
  return kDosOk;
}

uint16_t DosClose(uint16_t handle) {
  dos::FlushReadCache(handle);
  DosRegisters r{};
  r.eax = 0x3E00;
  r.ebx = handle;
  r.ds = dos_data_segment;
  if (dos::Interrupt(0x21, r) & kCarryFlag) return uint16_t(r.eax);
  return kDosOk;
}

void* DosAlloc(uint32_t bytes) {
  if (uint64_t(dos::heapInUse) + bytes > dos::kHeapLimit) return nullptr;
  // A block of 0 bytes still gets an address of its own.
  const uint32_t paragraphs = (bytes + 15) / 16 + (bytes == 0 ? 1 : 0);
  if (paragraphs > 0xFFFF) return nullptr;
  DosRegisters r{};
  r.eax = 0x4800;
  r.ebx = paragraphs;
  r.ds = dos_data_segment;
  if (dos::Interrupt(0x21, r) & kCarryFlag) return nullptr;
  void* block = dos::FromLinear(uint32_t(uint16_t(r.eax)) * 16);
  std::memset(block, 0, paragraphs * 16);  // blocks come zeroed, as on the emulated PC
  dos::heapInUse += bytes;
  return block;
}

void DosFree(void* block, uint32_t bytes) {
  if (block == nullptr) return;
  DosRegisters r{};
  r.eax = 0x4900;
  r.es = uint16_t(dos::Linear(block) >> 4);
  r.ds = dos_data_segment;
  if (dos::Interrupt(0x21, r) & kCarryFlag) return;
  dos::heapInUse -= bytes;
}

void ConsoleWrite(const char* text) {
  if (text == nullptr) return;
  // DOS's console wants a carriage return before each line feed.
  const char* run = text;
  for (const char* p = text;; ++p) {
    if (*p != '\n' && *p != 0) continue;
    if (p > run) {
      dos::Write(2, run, uint16_t(p - run));
      dos::LogConsole(run, uint16_t(p - run));
    }
    if (*p == 0) break;
    dos::Write(2, "\r\n", 2);
    dos::LogConsole("\r\n", 2);
    run = p + 1;
  }
}

void DosExit(uint8_t code) {
  // The driver must not call the handler once the program's memory is gone.
  if (dos::mouseProcedure != nullptr) {
    DosRegisters r{};
    r.eax = 0x000C;
    r.ds = dos_data_segment;
    dos::Interrupt(0x33, r);
    dos::mouseProcedure = nullptr;
  }
  DosRegisters r{};
  r.eax = 0x4C00u | code;
  r.ds = dos_data_segment;
  dos::Interrupt(0x21, r);
  for (;;) {
  }
}

bool KeyPressed() {
  if (dos::scanCodeWaiting) return true;
  DosRegisters r{};
  r.eax = 0x0100;
  r.ds = dos_data_segment;
  return !(dos::Interrupt(0x16, r) & kZeroFlag);
}

uint8_t ReadKey() {
  if (dos::scanCodeWaiting) {
    dos::scanCodeWaiting = false;
    return dos::waitingScanCode;
  }
  DosRegisters r{};
  r.eax = 0x0000;
  r.ds = dos_data_segment;
  dos::Interrupt(0x16, r);
  const auto character = uint8_t(r.eax);
  if (character == 0) {
    dos::scanCodeWaiting = true;
    dos::waitingScanCode = uint8_t(r.eax >> 8);
  }
  return character;
}

uint32_t ClockTicks() {
  // The BIOS data area's tick count at 0040:006C.
  const volatile auto* ticks = static_cast<const volatile uint32_t*>(dos::FromLinear(0x46C));
  DisableInterrupts();
  const uint32_t value = *ticks;
  EnableInterrupts();
  return value;
}

void Randomize() {
  if (dos::HookSeed(dos::seed)) return;
  // Without a fixed seed: the time of day to the hundredth of a second,
  // mixed with the tick count.
  DosRegisters r{};
  r.eax = 0x2C00;
  r.ds = dos_data_segment;
  dos::Interrupt(0x21, r);
  dos::seed = (r.ecx << 16 | (r.edx & 0xFFFF)) ^ (ClockTicks() * 2654435761u);
}

uint16_t Random(uint16_t n) {
  dos::seed = dos::seed * 134775813u + 1u;
  return uint16_t((uint64_t(dos::seed) * n) >> 32);
}

}  // namespace pc
