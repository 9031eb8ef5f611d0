// VBECAPT.EXE: writes the adapter capture of the PC it runs on, the VBE
// answers that the emulated PC replays (`--adapter FILE`):
//
//   offset 0               AX of function 00h, then the 512-byte buffer it
//                          filled (zeroed before, "VBE2" not preset)
//   514 + 258 x k          AX of function 01h for mode 100h + k (k 0..27),
//                          then the 256-byte ModeInfoBlock (zeroed before)
//
// 7,738 bytes in all. Usage: VBECAPT [FILE] (ADAPTER.BIN without one). The
// file is written whole under a temporary name and then renamed, so an
// interrupted run leaves the old file or none, never a part.
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/hooks.h"
#include "platform/pc.h"

namespace {

constexpr int kModes = 28;  // 100h..11Bh
constexpr uint16_t kCaptureBytes = 2 + 512 + kModes * (2 + 256);
constexpr char kTemporary[] = "VBECAPT.$$$";

uint8_t capture[kCaptureBytes];
uint8_t buffer[512];

void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

// The first word of the command tail, or ADAPTER.BIN.
void OutputName(char* name, size_t size) {
  const auto* tail = static_cast<const char*>(dos::FromLinear(uint32_t(dos_psp_segment) * 16 + 0x80));
  const unsigned length = uint8_t(tail[0]);
  unsigned i = 1;
  while (i <= length && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  size_t n = 0;
  while (i <= length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r' && n + 1 < size) name[n++] = tail[i++];
  name[n] = 0;
  if (n == 0) std::memcpy(name, "ADAPTER.BIN", sizeof "ADAPTER.BIN");
}

// int 21h function AX with DS:DX at `path` (and ES:DI at `second`, the
// new name of a rename); the error code, 0 on success.
uint16_t DosPathCall(uint16_t ax, const char* path, const char* second = nullptr) {
  DosRegisters r{};
  r.eax = ax;
  const uint32_t linear = dos::Linear(path);
  r.ds = uint16_t(linear >> 4);
  r.edx = linear & 15;
  if (second != nullptr) {
    const uint32_t other = dos::Linear(second);
    r.es = uint16_t(other >> 4);
    r.edi = other & 15;
  } else {
    r.es = dos_data_segment;
  }
  return (dos::Interrupt(0x21, r) & kCarryFlag) ? uint16_t(r.eax) : uint16_t(0);
}

[[noreturn]] void Fail(const char* what) {
  pc::ConsoleWrite("VBECAPT: ");
  pc::ConsoleWrite(what);
  pc::ConsoleWrite("\n");
  pc::DosExit(1);
}

void Capture() {
  std::memset(buffer, 0, sizeof buffer);
  pc::Registers regs;
  regs.ax = 0x4F00;
  regs.buffer = buffer;
  pc::Intr(0x10, regs);
  Put16(capture, regs.ax);
  std::memcpy(capture + 2, buffer, 512);
  for (int k = 0; k < kModes; ++k) {
    uint8_t* entry = capture + 514 + 258 * k;
    std::memset(buffer, 0, 256);
    pc::Registers mode;
    mode.ax = 0x4F01;
    mode.cx = uint16_t(0x100 + k);
    mode.buffer = buffer;
    pc::Intr(0x10, mode);
    Put16(entry, mode.ax);
    std::memcpy(entry + 2, buffer, 256);
  }
}

}  // namespace

void dos::DosProgram() {
  char name[80];
  OutputName(name, sizeof name);
  Capture();
  if (capture[0] != 0x4F || capture[1] != 0x00) {
    pc::ConsoleWrite("VBECAPT: the video BIOS does not answer VBE function 00h; the capture says so\n");
  }
  uint16_t handle = 0;
  if (dos::Create(kTemporary, handle) != pc::kDosOk) Fail("cannot create VBECAPT.$$$ in the current folder");
  const bool written = dos::Write(handle, capture, kCaptureBytes) == pc::kDosOk;
  const bool closed = pc::DosClose(handle) == pc::kDosOk;
  if (!written || !closed) {
    DosPathCall(0x4100, kTemporary);
    Fail("cannot write VBECAPT.$$$ (disk full?)");
  }
  const uint16_t gone = DosPathCall(0x4100, name);  // the old capture, if any
  if (gone != 0 && gone != pc::kDosFileNotFound) {
    DosPathCall(0x4100, kTemporary);
    Fail("cannot replace the file named");
  }
  if (DosPathCall(0x5600, kTemporary, name) != 0) {
    DosPathCall(0x4100, kTemporary);
    Fail("cannot give the capture the name asked for");
  }
  pc::ConsoleWrite("VBECAPT: wrote ");
  pc::ConsoleWrite(name);
  pc::ConsoleWrite(" (7738 bytes)\n");
}
