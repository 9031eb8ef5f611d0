// One-colour runs and lines through the banked frame buffer, saving and
// restoring the pixels under a line, and clearing the drawing area.
#pragma once

#include <cstdint>

namespace vesa {

void HorizontalLine(uint16_t x1, uint16_t y, uint16_t x2, uint16_t r, uint16_t g, uint16_t b);
void VerticalLine(uint16_t x, uint16_t y1, uint16_t y2, uint16_t r, uint16_t g, uint16_t b);
void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t r, uint16_t g,
              uint16_t b);
// The buffer holds `bufferBytes`; words that would not fit are neither
// stored nor restored. Both return the bytes the line needs.
uint16_t SaveLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t* buffer,
                  uint16_t bufferBytes);
uint16_t RestoreLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, const uint8_t* buffer,
                     uint16_t bufferBytes);
void ClearScreen(uint16_t r, uint16_t g, uint16_t b);

}  // namespace vesa
