// The banked frame buffer: the driver state every drawing routine reads,
// the address computation and bank switch they share, the pixel formats,
// the single-pixel operations and the display controls.
//
// Video memory is one linear array of bytes seen through a 64 KB window;
// a pixel at (x, y) lies at byte
//   ((x * PixelBytes) mod 65536) + ((y + PageOrigin) mod 65536) * LineBytes
// and its bank is that offset div 65536. The window is moved only when the
// bank changes.
//
// A pixel whose bytes run over the end of a bank is kept whole: its
// remaining bytes go to the start of the next bank, which the window then
// shows (CurrentBank names it).
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace vesa {

// ------------------------------------------------------------ driver state

extern uint16_t CurrentMode;
extern uint32_t WindowFunction;  // far entry of VBE function 05h (segment:offset)
extern uint16_t WriteWindow;     // 0 window A, 1 window B, FFFFh none writable
extern uint16_t CurrentBank;
extern uint16_t LineBytes;
extern uint16_t MaxX;
extern uint16_t MaxY;
extern uint16_t XRes;
extern uint16_t YRes;
extern uint8_t ModeBits;
extern uint16_t PixelBytes;
extern uint8_t RedMax;
extern uint8_t GreenMax;
extern uint8_t BlueMax;
extern uint16_t DisplayX;
extern uint16_t DisplayY;
extern uint16_t PageOrigin;
// Window positions per 64 KB bank: 64 / WinGranularity of the current mode
// (1 on the usual 64 KB granularity), so that a bank lands where it should
// on adapters with a finer granularity.
extern uint16_t BankStep;

// ------------------------------------------------------ address and banks

// Linear byte offset of pixel (x, y) in video memory: bank in the high
// word, window offset in the low word. No bank is selected.
inline uint32_t PixelOffset(uint16_t x, uint16_t y) {
  return uint32_t(uint16_t(uint32_t(x) * PixelBytes)) +
         uint32_t(uint16_t(y + PageOrigin)) * LineBytes;
}

// Select `bank` through the far entry WindowFunction (CurrentBank := bank).
void SelectBank(uint16_t bank);

// Select the bank of a linear offset through WindowFunction when it
// differs from CurrentBank.
inline void SelectBankOf(uint32_t offset) {
  if ((offset >> 16) != CurrentBank) SelectBank(uint16_t(offset >> 16));
}

// Window offset of pixel (x, y) and its bank, selecting the bank through
// WindowFunction when it differs from CurrentBank.
uint16_t AddressPixel(uint16_t x, uint16_t y);
// Select `bank` through VBE function 05h raised by the video interrupt.
void SelectBankByInterrupt(uint16_t bank);
// Move the window to `bank` through the far entry without touching
// CurrentBank (the image copies keep their own copy of the bank).
void MoveWindow(uint16_t bank);

// A colour packed into the bytes of the current depth: `count` bytes to
// write (3 of the 4 in 32-bit modes, whose fourth byte is left alone), 0
// for a depth the driver does not draw.
struct PackedPixel {
  uint8_t bytes[4];
  uint8_t count;
};

inline PackedPixel PackColour(uint16_t r, uint16_t g, uint16_t b) {
  PackedPixel p{};
  switch (ModeBits) {
    case 8:
      p.bytes[0] = uint8_t(r);
      p.count = 1;
      break;
    case 15: {
      const uint16_t v = uint16_t((r << 10) + ((g & 0x1F) << 5) + (b & 0x1F));
      p.bytes[0] = uint8_t(v);
      p.bytes[1] = uint8_t(v >> 8);
      p.count = 2;
      break;
    }
    case 16: {
      const uint16_t v = uint16_t((r << 11) + ((g & 0x3F) << 5) + (b & 0x1F));
      p.bytes[0] = uint8_t(v);
      p.bytes[1] = uint8_t(v >> 8);
      p.count = 2;
      break;
    }
    case 24:
      p.bytes[0] = uint8_t(r);
      p.bytes[1] = uint8_t(g);
      p.bytes[2] = uint8_t(b);
      p.count = 3;
      break;
    case 32:
      p.bytes[0] = uint8_t(b);
      p.bytes[1] = uint8_t(g);
      p.bytes[2] = uint8_t(r);
      p.count = 3;
      break;
    default:
      break;
  }
  return p;
}

namespace detail {
// Select the bank of `offset` when needed, then write (read) `count` bytes
// from there on, continuing in the next bank when they run over its end.
void WriteBytes(uint32_t offset, const uint8_t* bytes, unsigned count);
void ReadBytes(uint32_t offset, uint8_t* bytes, unsigned count);
}  // namespace detail

// Write a packed pixel at a linear offset (selecting its bank as needed).
inline void WritePacked(uint32_t offset, const PackedPixel& p) {
  const uint16_t at = uint16_t(offset);
  if ((offset >> 16) == CurrentBank && at <= 0xFFFC) {
    uint8_t* w = pc::Window() + at;
    for (unsigned i = 0; i < p.count; ++i) w[i] = p.bytes[i];
    return;
  }
  detail::WriteBytes(offset, p.bytes, p.count);
}

// --------------------------------------------------------------- pixels

inline void PutPixelRGB(uint16_t x, uint16_t y, uint16_t r, uint16_t g, uint16_t b) {
  const uint32_t offset = PixelOffset(x, y);
  const uint16_t at = uint16_t(offset);
  if ((offset >> 16) == CurrentBank && at <= 0xFFFC) {
    uint8_t* w = pc::Window() + at;
    switch (ModeBits) {
      case 16: {
        const uint16_t v = uint16_t((r << 11) + ((g & 0x3F) << 5) + (b & 0x1F));
        w[0] = uint8_t(v);
        w[1] = uint8_t(v >> 8);
        return;
      }
      case 15: {
        const uint16_t v = uint16_t((r << 10) + ((g & 0x1F) << 5) + (b & 0x1F));
        w[0] = uint8_t(v);
        w[1] = uint8_t(v >> 8);
        return;
      }
      case 24:
        w[0] = uint8_t(r);
        w[1] = uint8_t(g);
        w[2] = uint8_t(b);
        return;
      case 32:
        w[0] = uint8_t(b);
        w[1] = uint8_t(g);
        w[2] = uint8_t(r);
        return;
      default: {
        const PackedPixel p = PackColour(r, g, b);
        for (unsigned i = 0; i < p.count; ++i) w[i] = p.bytes[i];
        return;
      }
    }
  }
  const PackedPixel p = PackColour(r, g, b);
  detail::WriteBytes(offset, p.bytes, p.count);
}

inline void PutRawPixel(uint16_t x, uint16_t y, uint16_t value) {
  const uint32_t offset = PixelOffset(x, y);
  const uint16_t at = uint16_t(offset);
  if ((offset >> 16) == CurrentBank && at != 0xFFFF) {
    uint8_t* w = pc::Window() + at;
    w[0] = uint8_t(value);
    w[1] = uint8_t(value >> 8);
    return;
  }
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  detail::WriteBytes(offset, bytes, 2);
}

// A run of 16-bit values on line y: values[i] goes to column
// x + i * step (step +1 or -1, in 16-bit arithmetic), in that order,
// exactly as PutRawPixel of each would put it: the same bytes and the same
// window function calls in the same order. Pixels that stay in the current
// bank are stored straight into the window; the bank switches where
// PutRawPixel would.
void PutRawRun(uint16_t x, uint16_t y, int step, const uint16_t* values, unsigned count);

// Where a run of `count` (>= 1) 2-byte pixels of line y, from column x
// on and stepping by `step` (+1 or -1), lies in the window when storing
// its words straight there is what PutRawPixel of each would do: every
// pixel in the current bank, none across the bank's end, the columns
// neither wrapping nor crossing 32768 (where x * 2 wraps). The window
// address of the first pixel, the others 2 * step bytes apart, or
// nullptr when the run has to go through PutRawRun.
//
// With `selecting`, a run lying wholly in one other bank (none of its
// pixels across that bank's end) selects that bank first, as PutRawPixel
// of its first pixel would, and is then stored straight there too: the
// same window call, the others need none.
inline uint8_t* DirectRun(uint16_t x, uint16_t y, int step, unsigned count, bool selecting = false) {
  if (PixelBytes != 2 || count == 0 || count > 0x8000u) return nullptr;
  const unsigned reach = count - 1;
  unsigned low = x;
  if (step < 0) {
    if (low < reach) return nullptr;
    low -= reach;
  }
  const unsigned high = low + reach;
  if (high > 0xFFFFu || (low & 0x8000u) != (high & 0x8000u)) return nullptr;
  const uint32_t lineStart = uint32_t(uint16_t(y + PageOrigin)) * LineBytes;
  const uint32_t lowOffset = uint32_t(uint16_t(low * 2)) + lineStart;
  const uint32_t highOffset = uint32_t(uint16_t(high * 2)) + lineStart;
  if ((lowOffset >> 16) != (highOffset >> 16) || uint16_t(highOffset) == 0xFFFF) return nullptr;
  if ((lowOffset >> 16) != CurrentBank) {
    if (!selecting) return nullptr;
    SelectBank(uint16_t(lowOffset >> 16));
  }
  return pc::Window() + uint16_t(step < 0 ? highOffset : lowOffset);
}

void XorRawPixel(uint16_t x, uint16_t y, uint16_t value);
void GetPixelRGB(uint16_t x, uint16_t y, uint8_t& r, uint8_t& g, uint8_t& b);

// ------------------------------------------------------- display controls

uint16_t SetScanLineLength(uint16_t pixels);
void SetDisplayStart(uint16_t x, uint16_t y);
void ShowPage(uint8_t page);
void DrawPage(uint8_t page);
void WaitRetrace();
void ReadDacBlock(uint16_t first, uint16_t count, uint8_t* buffer);

}  // namespace vesa
