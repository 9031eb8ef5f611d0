// The adapter's character shapes, copied from the character generator at
// start-up, and text drawn pixel by pixel from that copy.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

namespace vesa {

// 256 characters of 16 rows, one byte a row, bit 7 the leftmost pixel.
extern uint8_t FontTable[4096];

void LoadAdapterFont();
void SelectCharMaps(uint8_t mapA, uint8_t mapB);
void DrawChar(uint16_t x, uint16_t y, uint8_t ch, uint16_t r, uint16_t g, uint16_t b);
void DrawCharOpaque(uint16_t x, uint16_t y, uint8_t ch, uint16_t fr, uint16_t fg, uint16_t fb,
                    uint16_t br, uint16_t bg, uint16_t bb);
void DrawText(uint16_t x, uint16_t y, const rt::ShortString& s, uint16_t r, uint16_t g,
              uint16_t b);
void DrawTextOpaque(uint16_t x, uint16_t y, const rt::ShortString& s, uint16_t fr, uint16_t fg,
                    uint16_t fb, uint16_t br, uint16_t bg, uint16_t bb);

}  // namespace vesa
