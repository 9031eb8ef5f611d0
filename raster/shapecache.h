// The shape cache: the span table lines of the shapes met before, and the
// texel indices of their spans on a 16 x 16 tile.
//
// Earns the DOS build's start in DOSBox at a 486's speed (docs/performance.md,
// "The quadrilateral's caches, each switched off"; goal < 1 s): 0.83 s with
// it, 1.97 s without (1.67 s with the shapes but without their texel
// indices); Bochs counts 21.8 M instructions to the terrain drawn with it,
// 50.7 M without. Natively DrawTerrain is 0.6 to 0.7 x the fast reference
// with it and 1.2 x without, within issue 16's goal (<= 1.3) either way.
//
// A quadrilateral's edge walks fill the table with a pure function of its
// corners' offsets from the first corner and its texture's size, wherever
// it lies, as long as all four corners lie on the table's lines (then
// nothing is cut off): the x steps, the texel coordinates along the edges
// and the crossing rule depend on differences only. So the lines a shape
// fills are cached, x relative to the first corner, and a quadrilateral of
// a shape met before writes them into the table instead of walking its
// edges: the same entries, fields and counts, so the same pixels. A
// terrain has few shapes (409 for tankfield's 7,879 cells). Made where the
// shaded tiles are (raster/shadedtiles.h), one heap block taken at the
// first use; where the heap cannot give it, every shape is walked.
#pragma once

#include <cstdint>

#include "vesa/imageblock.h"

namespace raster {

// One line as the edge walks leave it: the first slot when it has a
// crossing, the second too when it has two (a single crossing leaves the
// second slot's texels as they were, so they are not cached). Shapes
// whose cached values all fit a byte are cached (a terrain's cells are a
// few pixels).
struct CachedLine {
  int8_t firstX, secondX;  // less the first corner's x
  int8_t firstU, firstV, secondU, secondV;
  uint8_t crossings;
  uint8_t reach;     // with two crossings |secondX - firstX|, else 0: 0 is one pixel
  uint32_t indices;  // the span's texel indices (TexelIndices), or kNoIndices
};
constexpr uint32_t kNoIndices = 0xFFFFFFFF;

struct ShapeKey {
  int16_t xu, yu, xv, yv, xuv, yuv;  // corners less the first one
  int16_t lastU, lastV;
};

struct CachedShape {
  ShapeKey key;
  int16_t top, bottom;  // lines, less the first corner's y
  uint32_t first;       // its first line (ShapeLines)
  bool indexed;         // its spans' texel indices were made (where there was room)
  bool allIndexed;      // ... for every span of two pixels or more
  int8_t left, right;   // its lines' leftmost and rightmost x, less the first corner's (left > right: none)
};

// The cached shape of `key`, else nullptr and `freeSlot` the slot it
// would take (CacheShape); that is nullptr too when the cache is not there
// or the key's probes are all taken by other shapes.
CachedShape* FindShape(const ShapeKey& key, uint16_t*& freeSlot);

// Caches the lines the walks just filled (minLine..maxLine) for a first
// corner at (x0, y0), where they fit; nullptr where they do not.
CachedShape* CacheShape(uint16_t& freeSlot, const ShapeKey& key, int x0, int y0);

// Makes the texel indices of a cached shape's spans on a 16 x 16 texture
// from the table it just filled, once. Only where the current rounding is
// to nearest and every later use rounds so too (a texture generation).
void MakeTexelIndices(CachedShape& shape);

// Writes a cached shape's lines into the (emptied) table for a first
// corner at (x0, y0), as its walks would.
void WriteShape(const CachedShape& shape, int x0, int y0);

// Paints a cached shape whose every span has its texel indices on a shaded
// 16 x 16 tile, from its cached lines, as the table path would after
// WriteShape: the same pixels through the same window calls, without
// writing the table.
void PaintCachedShape(const CachedShape& shape, int x0, int y0, const vesa::ImageBlock& texture,
                      const uint16_t* shaded);

// A cached shape's lines, and the texel indices a line's `indices` names.
const CachedLine* ShapeLines(const CachedShape& shape);
const uint8_t* TexelIndices(uint32_t at);

// Every cached shape, line and index dropped. A shape pointer held from
// before is no longer valid (DrawShadedQuad's own is dropped by
// raster::FlushCaches).
void FlushShapeCache();

// How many shapes are cached now (tests).
unsigned CachedShapes();

}  // namespace raster
