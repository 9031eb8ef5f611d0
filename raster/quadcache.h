// The caches of DrawShadedQuad, kept where memory allows: the tile cache
// (16 x 16 textures already scaled by a brightness) and the shape cache
// (the span table lines of the shapes met before, and their texel
// places). Each is one heap block, taken at its first use; where the heap
// cannot give it, a quadrilateral is drawn the long way, to the same
// pixels. Both live as long as the program.
#pragma once

#include <cstdint>

#include "vesa/imageblock.h"

namespace raster::cache {

// ------------------------------------------------------------ tile cache

// Slots of 1 KB in sets chosen by block and brightness. A slot holds a
// copy of the block's header and texels and is used only while the block
// still holds the same bytes, so a block changed in the meantime is shaded
// afresh. The DOS build's 386 gets half the slots of a 64-bit host.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr unsigned kTileSets = 32;
#else
constexpr unsigned kTileSets = 16;
#endif
constexpr unsigned kTileWays = 8;
constexpr uint32_t kTileBytes = vesa::kImageHeaderBytes + 16 * 16 * 2;
constexpr unsigned kFoundTiles = 256;

// The tags of a set's slots lie together, apart from the slots' bytes.
struct TileTag {
  const uint8_t* data = nullptr;
  int brightness = -1;
  uint32_t checkedIn = 0;  // the stretch of unchanged textures it was last checked in
};
struct TileSlot {
  uint8_t source[kTileBytes];
  uint16_t texels[16 * 16];
};
// The tiles found in the current stretch, remembered by block and
// brightness: their stretch and texels.
struct FoundTile {
  const uint8_t* data = nullptr;
  int brightness = -1;
  uint32_t stretch = 0;
  const uint16_t* texels = nullptr;
};
struct TileCache {
  TileTag tags[kTileSets][kTileWays];
  // The slots' bytes, handed out in order as the ways are first filled,
  // so a run that shades few tiles touches few pages of them.
  TileSlot pool[kTileSets * kTileWays];
  TileSlot* slots[kTileSets][kTileWays] = {};
  unsigned poolUsed = 0;
  unsigned victim[kTileSets] = {};
  FoundTile found[kFoundTiles];
};

// ----------------------------------------------------------- shape cache

// One line as the edge walks leave it: the first slot when it has a
// crossing, the second too when it has two (a single crossing leaves the
// second slot's texels as they were, so they are not kept). Shapes whose
// kept values all fit a byte are kept (a terrain's cells are a few
// pixels).
struct KeptLine {
  int8_t firstX, secondX;  // less the first corner's x
  int8_t firstU, firstV, secondU, secondV;
  uint8_t crossings;
  uint32_t places;  // a span's texel places in `places`, or kNoPlaces
};
constexpr uint32_t kNoPlaces = 0xFFFFFFFF;
struct ShapeKey {
  int16_t xu, yu, xv, yv, xuv, yuv;  // corners less the first one
  int16_t lastU, lastV;
  bool operator==(const ShapeKey&) const = default;
};
struct KeptShape {
  ShapeKey key;
  int16_t top, bottom;  // lines, less the first corner's y
  uint32_t first;       // its lines in `lines`
  bool placed;          // its spans' texel places were made (where there was room)
  bool allPlaced;       // ... for every span of two pixels or more
  int8_t left, right;   // its lines' leftmost and rightmost x, less the first corner's (left > right: none)
};
constexpr unsigned kShapeSlots = 1024;  // a power of two
constexpr unsigned kShapeProbes = 8;
constexpr int kKeptShapeLines = 64;  // taller shapes are walked each time
// tankfield's terrain keeps 409 shapes of 4,916 lines and 37,045 places.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr unsigned kKeptShapes = 2048;
constexpr uint32_t kKeptLines = 32768;
constexpr uint32_t kKeptPlaces = 65536;
#else
constexpr unsigned kKeptShapes = 1024;
constexpr uint32_t kKeptLines = 6144;
constexpr uint32_t kKeptPlaces = 49152;
#endif
struct ShapeCache {
  // A shape's number + 1 (0 for none); shapes, lines and places are
  // handed out in order, so few pages of them are touched.
  uint16_t slots[kShapeSlots] = {};
  KeptShape shapes[kKeptShapes];
  KeptLine lines[kKeptLines];
  unsigned shapesUsed = 0;
  uint32_t linesUsed = 0;
  // The texel places of kept shapes' spans on 16 x 16 textures, made only
  // in a stretch of unchanged textures rounding to nearest, used only in
  // such stretches.
  uint8_t places[kKeptPlaces];
  uint32_t placesUsed = 0;
};

// The caches, made at the first call; nullptr where the heap cannot hold
// them (asked once).
TileCache* Tiles();
ShapeCache* Shapes();

// Flushes every stretch mark of the tile cache (the stretch numbers came
// round): no tag or found tile then matches a stretch.
void FlushStretchMarks();

}  // namespace raster::cache
