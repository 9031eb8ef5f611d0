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

void MoveWindow(uint16_t bank) { pc::SetWindow(WindowFunction, WriteWindow, uint16_t(bank * BankStep)); }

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

void PutRawRun(uint16_t x, uint16_t y, int step, const uint16_t* values, unsigned count) {
  // The driver state in locals: the compiler must assume that stores
  // through the window pointer reach them, which they never do. Only a
  // window call (the per-pixel path) changes the bank and the window, so
  // both are taken anew after it.
  const uint32_t lineStart = uint32_t(uint16_t(y + PageOrigin)) * LineBytes;
  const uint16_t pixelBytes = PixelBytes;
  const bool forward = step >= 0;
  const uint16_t delta = forward ? 1 : 0xFFFF;
  uint16_t bank = CurrentBank;
  uint8_t* window = pc::Window();
  uint16_t column = x;
  unsigned i = 0;
  while (i < count) {
    const uint32_t offset = uint32_t(uint16_t(uint32_t(column) * pixelBytes)) + lineStart;
    const uint16_t at = uint16_t(offset);
    if ((offset >> 16) != bank || at == 0xFFFF) {
      // Another bank, or a pixel across the end of this one: the bytes go
      // as PutRawPixel sends them, with its window calls.
      const uint8_t bytes[2] = {uint8_t(values[i]), uint8_t(values[i] >> 8)};
      detail::WriteBytes(offset, bytes, 2);
      bank = CurrentBank;
      window = pc::Window();
      ++i;
      column = uint16_t(column + delta);
      continue;
    }
    if (pixelBytes != 2) {
      window[at] = uint8_t(values[i]);
      window[at + 1] = uint8_t(values[i] >> 8);
      ++i;
      column = uint16_t(column + delta);
      continue;
    }
    // 2-byte pixels: the following ones lie 2 bytes apart for as long as
    // they stay in this bank, end by FFFFh, and x * 2 does not wrap
    // (column 32768). `length` >= 1 such pixels, all inside the window.
    unsigned length;
    if (forward) {
      length = unsigned(0xFFFE - at) / 2 + 1;
      const unsigned beforeWrap = 0x8000u - (column & 0x7FFFu);
      if (beforeWrap < length) length = beforeWrap;
    } else {
      length = unsigned(at) / 2 + 1;
      const unsigned beforeWrap = (column & 0x7FFFu) + 1;
      if (beforeWrap < length) length = beforeWrap;
    }
    if (count - i < length) length = count - i;
    const uint16_t* from = values + i;
    if (forward) {
      uint8_t* to = window + at;
      for (unsigned k = 0; k < length; ++k, to += 2) {
        to[0] = uint8_t(from[k]);
        to[1] = uint8_t(from[k] >> 8);
      }
    } else {
      for (unsigned k = 0; k < length; ++k) {
        const unsigned to = at - 2 * k;
        window[to] = uint8_t(from[k]);
        window[to + 1] = uint8_t(from[k] >> 8);
      }
    }
    i += length;
    column = uint16_t(column + (forward ? length : 0x10000u - length));
  }
}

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
