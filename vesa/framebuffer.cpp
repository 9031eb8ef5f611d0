// Driver state, bank switching, single pixels and the display controls.
#include "vesa/framebuffer.h"

#include "platform/pc.h"

namespace vesa {

uint16_t CurrentMode = 0;
uint32_t WindowFunction = 0;
uint16_t WriteWindow = 0;
uint16_t CurrentBank = 0;
uint16_t LineBytes = 0;
uint16_t MaxX = 0;
uint16_t MaxY = 0;
uint16_t XRes = 0;
uint16_t YRes = 0;
uint8_t ModeBits = 0;
uint16_t PixelBytes = 0;
uint8_t RedMax = 0;
uint8_t GreenMax = 0;
uint8_t BlueMax = 0;
uint16_t DisplayX = 0;
uint16_t DisplayY = 0;
uint16_t PageOrigin = 0;
uint16_t BankStep = 1;

namespace {

constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

// VBE 05h "set window": BH 0, BL window, DX position in granularity units.
pc::Registers WindowRegisters(uint16_t bank) {
  pc::Registers regs;
  regs.ax = 0x4F05;
  regs.bx = WriteWindow;
  regs.dx = uint16_t(bank * BankStep);
  return regs;
}

}  // namespace

void MoveWindow(uint16_t bank) {
  pc::Registers regs = WindowRegisters(bank);
  pc::CallFar(WindowFunction, regs);
}

void SelectBank(uint16_t bank) {
  CurrentBank = bank;
  MoveWindow(bank);
}

void SelectBankByInterrupt(uint16_t bank) {
  CurrentBank = bank;
  pc::Registers regs = WindowRegisters(bank);
  pc::Intr(kVideoInterrupt, regs);
}

uint16_t AddressPixel(uint16_t x, uint16_t y) {
  const uint32_t offset = PixelOffset(x, y);
  SelectBankOf(offset);
  return uint16_t(offset);
}

namespace detail {

void WriteBytes(uint32_t offset, const uint8_t* bytes, unsigned count) {
  SelectBankOf(offset);
  uint16_t at = uint16_t(offset);
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0 && at == 0) SelectBank(uint16_t(CurrentBank + 1));
    pc::Window()[at] = bytes[i];
    ++at;
  }
}

void ReadBytes(uint32_t offset, uint8_t* bytes, unsigned count) {
  SelectBankOf(offset);
  uint16_t at = uint16_t(offset);
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0 && at == 0) SelectBank(uint16_t(CurrentBank + 1));
    bytes[i] = pc::Window()[at];
    ++at;
  }
}

}  // namespace detail

void XorRawPixel(uint16_t x, uint16_t y, uint16_t value) {
  const uint32_t offset = PixelOffset(x, y);
  uint8_t word[2];
  detail::ReadBytes(offset, word, 2);
  word[0] ^= uint8_t(value);
  word[1] ^= uint8_t(value >> 8);
  // After a straddling read the window shows the second byte's bank; the
  // write selects the first byte's bank again.
  detail::WriteBytes(offset, word, 2);
}

void GetPixelRGB(uint16_t x, uint16_t y, uint8_t& r, uint8_t& g, uint8_t& b) {
  const uint32_t offset = PixelOffset(x, y);
  uint8_t bytes[3] = {0, 0, 0};
  switch (ModeBits) {
    case 8:
      detail::ReadBytes(offset, bytes, 1);
      r = bytes[0];
      break;
    case 15: {
      detail::ReadBytes(offset, bytes, 2);
      const uint16_t v = uint16_t(bytes[0] | (bytes[1] << 8));
      r = uint8_t(v >> 10);
      g = uint8_t((v >> 5) & 0x1F);
      b = uint8_t(v & 0x1F);
      break;
    }
    case 16: {
      detail::ReadBytes(offset, bytes, 2);
      const uint16_t v = uint16_t(bytes[0] | (bytes[1] << 8));
      r = uint8_t(v >> 11);
      g = uint8_t((v >> 5) & 0x3F);
      b = uint8_t(v & 0x1F);
      break;
    }
    case 24:
      detail::ReadBytes(offset, bytes, 3);
      r = bytes[0];
      g = bytes[1];
      b = bytes[2];
      break;
    case 32:
      detail::ReadBytes(offset, bytes, 3);
      b = bytes[0];
      g = bytes[1];
      r = bytes[2];
      break;
    default:
      detail::ReadBytes(offset, bytes, 0);  // the bank is selected all the same
      break;
  }
}

uint16_t SetScanLineLength(uint16_t pixels) {
  pc::Registers regs;
  regs.ax = 0x4F06;
  regs.bx = 0;
  regs.cx = pixels;
  pc::Intr(kVideoInterrupt, regs);
  LineBytes = regs.bx;
  MaxX = uint16_t(regs.cx - 1);
  return regs.cx;
}

void SetDisplayStart(uint16_t x, uint16_t y) {
  DisplayX = x;
  DisplayY = y;
  pc::Registers regs;
  regs.ax = 0x4F07;
  regs.bx = 0;
  regs.cx = x;
  regs.dx = y;
  pc::Intr(kVideoInterrupt, regs);
}

void ShowPage(uint8_t page) { SetDisplayStart(0, uint16_t(page * (MaxY + 1u))); }

void DrawPage(uint8_t page) { PageOrigin = uint16_t(page * (MaxY + 1u)); }

void WaitRetrace() {
  while (pc::PortIn8(kInputStatus1) & kVerticalRetrace) {
  }
  while (!(pc::PortIn8(kInputStatus1) & kVerticalRetrace)) {
  }
}

void ReadDacBlock(uint16_t first, uint16_t count, uint8_t* buffer) {
  pc::Registers regs;
  regs.ax = 0x1017;
  regs.bx = first;
  regs.cx = count;
  regs.buffer = buffer;
  pc::Intr(kVideoInterrupt, regs);
}

}  // namespace vesa
