// The shaded, texture-mapped quadrilateral: a convex quadrilateral filled
// with a 16-bit texture mapped affinely onto its corners, every texel's
// colour scaled by a brightness.
#pragma once

#include <cstdint>

#include "vesa/imageblock.h"

namespace raster {

struct ScreenOffset {
  int16_t dx;
  int16_t dy;
};

constexpr uint16_t EmptyX = 0xFFFF;
constexpr int kSpanLines = 641;  // screen lines 0 to 640

struct SpanEntry {
  uint16_t firstX, secondX;
  int16_t firstU, firstV;
  int16_t secondU, secondV;
};

extern SpanEntry SpanTable[kSpanLines];
extern uint16_t minLine;
extern uint16_t maxLine;
// Crossings recorded on each line for the current quadrilateral (0, 1 or
// 2). They, not EmptyX, tell an empty slot from a filled one, so that a
// crossing at x = -1 (FFFFh) left of the screen still counts.
extern uint8_t SpanCrossings[kSpanLines];

// Corners on lines outside 0..640 and pixels left of column 0 are clipped:
// the edges are walked in full, only lines 0..640 are recorded and painted,
// and a span's pixels left of column 0 are skipped with their texels.
void DrawShadedQuad(int16_t cornerX, int16_t cornerY, ScreenOffset uOffset, ScreenOffset vOffset,
                    ScreenOffset uvOffset, const vesa::ImageBlock& texture, uint8_t brightness);

// Textures are cached scaled by a brightness where memory allows, each
// used only while its block holds the same bytes, which every call
// compares. From BeginSameTextures to EndSameTextures (a texture
// generation) the caller promises that no texture block changes (nor is
// freed and its memory reused): a cached texture compared once in the
// generation is then used without comparing.
void BeginSameTextures();
void EndSameTextures();

// Every cache of DrawShadedQuad flushed (the shaded tiles, the shapes):
// the next calls draw as the program's first ones would. Not inside a
// texture generation.
void FlushCaches();

}  // namespace raster
