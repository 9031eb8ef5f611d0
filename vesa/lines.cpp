// One-colour runs and lines, the saving and restoring of the pixels under
// a line, and the clearing of the drawing area.
#include "vesa/lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/pc.h"
#include "vesa/framebuffer.h"

namespace vesa {

namespace {

// A run of one colour is copied from a pattern of whole pixels, one copy
// for a whole row of tankfield's 1560-pixel lines; 3840 bytes hold whole
// pixels of 1, 2, 3 and 4 bytes, and the 4 bytes beyond let a copy start
// up to 3 bytes into a pixel (after a bank end inside a pixel).
constexpr uint32_t kPatternBytes = 3840;

struct alignas(64) Span {
  PackedPixel pixel;
  bool sameBytes;  // every byte of the pixel alike: a plain memset
  uint8_t pattern[kPatternBytes + 4];
};

// Fill `bytes` bytes of the pattern (whole pixels back to back).
void MakeSpan(Span& span, const PackedPixel& pixel, uint32_t bytes) {
  span.pixel = pixel;
  span.sameBytes = true;
  for (unsigned i = 1; i < pixel.count; ++i) span.sameBytes &= pixel.bytes[i] == pixel.bytes[0];
  if (span.sameBytes) return;
  const uint32_t n = std::min<uint32_t>(bytes + 4, kPatternBytes + 4);
  for (uint32_t i = 0; i < n; ++i) span.pattern[i] = pixel.bytes[i % pixel.count];
}

void FillFromPattern(uint8_t* to, uint32_t bytes, const Span& span, uint32_t phase) {
  const uint8_t* from = span.pattern + phase;
  while (bytes >= kPatternBytes) {
    std::memcpy(to, from, kPatternBytes);
    to += kPatternBytes;
    bytes -= kPatternBytes;
  }
  std::memcpy(to, from, bytes);
}

// Pixels whose bytes lie back to back (PixelBytes equals the bytes the
// depth writes): one run of bytes, split where it reaches the window end.
void FillContiguous(uint16_t offset, uint32_t pixels, const Span& span) {
  const uint32_t pixelBytes = span.pixel.count;
  uint32_t left = pixels * pixelBytes;
  uint32_t phase = 0;
  while (left > 0) {
    const uint32_t room = 0x10000u - offset;
    const uint32_t n = std::min(left, room);
    uint8_t* to = pc::Window() + offset;
    if (span.sameBytes) {
      std::memset(to, span.pixel.bytes[0], n);
    } else {
      FillFromPattern(to, n, span, phase);
    }
    left -= n;
    phase = (phase + n) % pixelBytes;
    offset = uint16_t(offset + n);
    if (n == room) SelectBankByInterrupt(uint16_t(CurrentBank + 1));
  }
}

// Pixels with bytes the depth leaves alone (the fourth byte in 32-bit
// modes, or padded lines): pixel by pixel, stepping PixelBytes.
void FillSpaced(uint16_t offset, uint32_t pixels, const PackedPixel& pixel) {
  const uint32_t step = PixelBytes;
  for (uint32_t i = 0; i < pixels; ++i) {
    if (offset <= 0x10000u - step) {
      uint8_t* to = pc::Window() + offset;
      for (unsigned k = 0; k < pixel.count; ++k) to[k] = pixel.bytes[k];
      const uint32_t next = uint32_t(offset) + step;
      offset = uint16_t(next);
      if (next == 0x10000) SelectBankByInterrupt(uint16_t(CurrentBank + 1));
      continue;
    }
    for (uint32_t k = 0; k < step; ++k) {
      if (k < pixel.count) pc::Window()[offset] = pixel.bytes[k];
      if (++offset == 0) SelectBankByInterrupt(uint16_t(CurrentBank + 1));
    }
  }
}

// Pixels x1..x2 of row y, x1 <= x2, with a prepared span.
void FillRow(uint16_t x1, uint16_t y, uint16_t x2, const Span& span) {
  const uint32_t pixels = uint32_t(x2) - x1 + 1;
  if (PixelBytes == span.pixel.count) {
    FillContiguous(AddressPixel(x1, y), pixels, span);
  } else if (PixelBytes > span.pixel.count) {
    FillSpaced(AddressPixel(x1, y), pixels, span.pixel);
  } else {
    // Pixels narrower than their colour overlap: each one addressed anew.
    AddressPixel(x1, y);
    for (uint32_t i = 0; i < pixels; ++i) {
      WritePacked(PixelOffset(uint16_t(x1 + i), y), span.pixel);
    }
  }
}

// The common walk of DrawLine, SaveLine and RestoreLine: `steps` visits,
// each handed the linear offset of the current point, which is addressed
// (its bank selected) before the visit and once more after the last step.
uint16_t Distance(uint16_t a, uint16_t b) { return b > a ? uint16_t(b - a) : uint16_t(a - b); }

template <typename Visit>
void WalkLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint32_t steps, Visit visit) {
  const uint16_t dx = Distance(x1, x2);
  const uint16_t dy = Distance(y1, y2);
  const uint16_t sx = x2 > x1 ? 1 : 0xFFFF;
  const uint16_t sy = y2 > y1 ? 1 : 0xFFFF;
  uint32_t e = 0;
  uint16_t x = x1;
  uint16_t y = y1;
  uint32_t at = PixelOffset(x, y);
  SelectBankOf(at);
  for (uint32_t i = 0; i < steps; ++i) {
    visit(i, at);
    if (dx > dy) {
      x = uint16_t(x + sx);
      e += dy;
      if (e >= dx) {
        e -= dx;
        y = uint16_t(y + sy);
      }
    } else {
      y = uint16_t(y + sy);
      e += dx;
      if (e >= dy) {
        e -= dy;
        x = uint16_t(x + sx);
      }
    }
    at = PixelOffset(x, y);
    SelectBankOf(at);
  }
}

uint32_t MajorPoints(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return uint32_t(std::max(Distance(x1, x2), Distance(y1, y2))) + 1;
}

}  // namespace

void HorizontalLine(uint16_t x1, uint16_t y, uint16_t x2, uint16_t r, uint16_t g, uint16_t b) {
  const PackedPixel pixel = PackColour(r, g, b);
  if (pixel.count == 0) return;
  if (x2 <= x1) std::swap(x1, x2);
  Span span;
  MakeSpan(span, pixel, (uint32_t(x2) - x1 + 1) * pixel.count);
  FillRow(x1, y, x2, span);
}

void VerticalLine(uint16_t x, uint16_t y1, uint16_t y2, uint16_t r, uint16_t g, uint16_t b) {
  const PackedPixel pixel = PackColour(r, g, b);
  if (pixel.count == 0) return;
  if (y2 <= y1) std::swap(y1, y2);
  const uint32_t start = PixelOffset(x, y1);
  uint16_t bank = uint16_t(start >> 16);
  uint16_t offset = uint16_t(start);
  SelectBankOf(start);
  const uint32_t pixels = uint32_t(y2) - y1 + 1;
  for (uint32_t i = 0; i < pixels; ++i) {
    // The window shows the next bank after a pixel that ran over its end.
    WritePacked((uint32_t(bank) << 16) | offset, pixel);
    const uint32_t next = uint32_t(offset) + LineBytes;
    offset = uint16_t(next);
    if (next >= 0x10000) {
      ++bank;
      if (bank != CurrentBank) SelectBank(bank);
    }
  }
}

void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t r, uint16_t g,
              uint16_t b) {
  const PackedPixel pixel = PackColour(r, g, b);
  if (pixel.count == 0) return;
  WalkLine(x1, y1, x2, y2, MajorPoints(x1, y1, x2, y2),
           [&](uint32_t, uint32_t offset) { WritePacked(offset, pixel); });
}

uint16_t SaveLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* buffer,
                  uint16_t bufferBytes) {
  const uint16_t bytes = uint16_t(MajorPoints(x1, y1, x2, y2) * PixelBytes);
  WalkLine(x1, y1, x2, y2, bytes / 2u, [&](uint32_t i, uint32_t offset) {
    if (2 * i + 2 <= bufferBytes) detail::ReadBytes(offset, buffer + 2 * i, 2);
  });
  return bytes;
}

uint16_t RestoreLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, const uint8_t* buffer,
                     uint16_t bufferBytes) {
  const uint16_t bytes = uint16_t(MajorPoints(x1, y1, x2, y2) * PixelBytes);
  WalkLine(x1, y1, x2, y2, bytes / 2u, [&](uint32_t i, uint32_t offset) {
    if (2 * i + 2 <= bufferBytes) detail::WriteBytes(offset, buffer + 2 * i, 2);
  });
  return bytes;
}

void ClearScreen(uint16_t r, uint16_t g, uint16_t b) {
  pc::DisableInterrupts();
  const PackedPixel pixel = PackColour(r, g, b);
  if (pixel.count != 0) {
    Span span;
    MakeSpan(span, pixel, (uint32_t(MaxX) + 1) * pixel.count);
    for (uint32_t y = 0; y <= MaxY; ++y) FillRow(0, uint16_t(y), MaxX, span);
  }
  pc::EnableInterrupts();
}

}  // namespace vesa
