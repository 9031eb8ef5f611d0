// The adapter's character shapes, copied once from plane 2 of the VGA
// character generator, and text drawn pixel by pixel from that copy.
#include "vesa/font.h"

#include "platform/pc.h"
#include "vesa/framebuffer.h"

namespace vesa {

uint8_t FontTable[4096] = {};

namespace {

constexpr uint16_t kSequencer = 0x3C4;
constexpr uint16_t kGraphicsController = 0x3CE;
constexpr unsigned kGlyphRows = 16;
constexpr unsigned kGeneratorCell = 32;  // bytes per character in plane 2

// One register write: register number in the low byte, value in the high.
void WriteRegister(uint16_t port, uint8_t index, uint8_t value) {
  pc::PortOut16(port, uint16_t(index | (value << 8)));
}

void OpenPlane2() {
  pc::DisableInterrupts();
  WriteRegister(kSequencer, 0x00, 0x01);  // synchronous reset
  WriteRegister(kSequencer, 0x02, 0x04);  // map mask: plane 2
  WriteRegister(kSequencer, 0x04, 0x07);  // sequential addressing
  WriteRegister(kSequencer, 0x00, 0x03);  // end of reset
  WriteRegister(kGraphicsController, 0x04, 0x02);  // read plane 2
  WriteRegister(kGraphicsController, 0x05, 0x00);  // no odd/even
  WriteRegister(kGraphicsController, 0x06, 0x04);  // A000h, 64 KB
  pc::EnableInterrupts();
}

// Back to the values of the 80 x 25 colour text mode.
void ClosePlane2() {
  WriteRegister(kSequencer, 0x00, 0x01);
  WriteRegister(kSequencer, 0x02, 0x03);  // planes 0 and 1
  WriteRegister(kSequencer, 0x04, 0x03);  // odd/even
  WriteRegister(kSequencer, 0x00, 0x03);
  WriteRegister(kGraphicsController, 0x04, 0x00);  // read plane 0
  WriteRegister(kGraphicsController, 0x05, 0x10);  // odd/even
  WriteRegister(kGraphicsController, 0x06, 0x0E);  // B800h, 32 KB, chained
}

template <bool kOpaque>
void DrawGlyph(uint16_t x, uint16_t y, uint8_t ch, uint16_t fr, uint16_t fg, uint16_t fb,
               uint16_t br, uint16_t bg, uint16_t bb) {
  const uint8_t* rows = FontTable + ch * kGlyphRows;
  for (unsigned row = 0; row < kGlyphRows; ++row) {
    const uint16_t py = uint16_t(y + row);
    for (unsigned bit = 0; bit < 8; ++bit) {
      const uint16_t px = uint16_t(x + 7 - bit);
      if (rows[row] & (1u << bit)) {
        PutPixelRGB(px, py, fr, fg, fb);
      } else if (kOpaque) {
        PutPixelRGB(px, py, br, bg, bb);
      }
    }
  }
}

}  // namespace

void SelectCharMaps(uint8_t mapA, uint8_t mapB) {
  pc::Registers regs;
  regs.ax = 0x1103;
  regs.bx = uint16_t((mapA & 3) + ((mapA & 4) << 2) + ((mapB & 3) << 2) + ((mapB & 4) << 3));
  pc::Intr(0x10, regs);
}

void LoadAdapterFont() {
  SelectCharMaps(0, 1);
  OpenPlane2();
  const uint8_t* plane2 = pc::Window();
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned r = 0; r < kGlyphRows; ++r) {
      FontTable[c * kGlyphRows + r] = plane2[c * kGeneratorCell + r];
    }
  }
  ClosePlane2();
  SelectCharMaps(0, 0);
}

void DrawChar(uint16_t x, uint16_t y, uint8_t ch, uint16_t r, uint16_t g, uint16_t b) {
  DrawGlyph<false>(x, y, ch, r, g, b, 0, 0, 0);
}

void DrawCharOpaque(uint16_t x, uint16_t y, uint8_t ch, uint16_t fr, uint16_t fg, uint16_t fb,
                    uint16_t br, uint16_t bg, uint16_t bb) {
  DrawGlyph<true>(x, y, ch, fr, fg, fb, br, bg, bb);
}

void DrawText(uint16_t x, uint16_t y, const rt::ShortString& s, uint16_t r, uint16_t g,
              uint16_t b) {
  for (unsigned i = 0; i < s.length; ++i) {
    DrawChar(uint16_t(x + i * 8), y, uint8_t(s.chars[i]), r, g, b);
  }
}

void DrawTextOpaque(uint16_t x, uint16_t y, const rt::ShortString& s, uint16_t fr, uint16_t fg,
                    uint16_t fb, uint16_t br, uint16_t bg, uint16_t bb) {
  for (unsigned i = 0; i < s.length; ++i) {
    DrawCharOpaque(uint16_t(x + i * 8), y, uint8_t(s.chars[i]), fr, fg, fb, br, bg, bb);
  }
}

}  // namespace vesa
