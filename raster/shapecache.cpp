// The shape cache (raster/shapecache.h; the figure it earns there).
#include "raster/shapecache.h"

#include <algorithm>
#include <new>

#include "raster/quad.h"
#include "raster/shadedtiles.h"
#include "raster/spans.h"

namespace raster {

namespace {

constexpr unsigned kSlots = 1024;  // a power of two
constexpr unsigned kProbes = 8;
constexpr int kShapeLines = 64;  // taller shapes are walked each time
// tankfield's terrain caches 409 shapes of 4,916 lines and 37,045 indices.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr unsigned kShapes = 2048;
constexpr uint32_t kLines = 32768;
constexpr uint32_t kIndices = 65536;
#else
constexpr unsigned kShapes = 1024;
constexpr uint32_t kLines = 6144;
constexpr uint32_t kIndices = 49152;
#endif

struct Cache {
  // A shape's number + 1 (0 for none); shapes, lines and indices are
  // handed out in order, so few pages of them are touched.
  uint16_t slots[kSlots] = {};
  CachedShape shapes[kShapes];
  CachedLine lines[kLines];
  unsigned shapesUsed = 0;
  uint32_t linesUsed = 0;
  uint8_t indices[kIndices];
  uint32_t indicesUsed = 0;
};

Cache* cache = nullptr;
bool cacheAsked = false;

// Default-initialised, as the shaded tiles' cache: the lines and indices
// are written before they are read.
Cache* TheCache() {
  if (!cacheAsked && kShadedTilesCached) {
    cacheAsked = true;
    cache = new (std::nothrow) Cache;
  }
  return cache;
}

// The key's 16 bytes as four 32-bit words (a 386 multiplies those in one
// instruction), mixed by a multiplication each.
unsigned SlotOf(const ShapeKey& key) {
  uint32_t words[4];
  static_assert(sizeof(ShapeKey) == sizeof words);
  __builtin_memcpy(words, &key, sizeof words);
  const uint32_t h = (words[0] * 0x9E3779B1u ^ words[1]) * 0x85EBCA77u ^ (words[2] * 0xC2B2AE3Du ^ words[3]) * 0x27D4EB2Fu;
  return static_cast<unsigned>(h >> 16) & (kSlots - 1);
}

// Whether two keys are equal, compared a 32-bit word at a time (a
// defaulted == is a call of its own, a 16-bit field at a time).
bool SameKey(const ShapeKey& a, const ShapeKey& b) {
  uint32_t x[4], y[4];
  __builtin_memcpy(x, &a, sizeof x);
  __builtin_memcpy(y, &b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

bool FitsByte(int value) { return value >= -128 && value <= 127; }

}  // namespace

CachedShape* FindShape(const ShapeKey& key, uint16_t*& freeSlot) {
  freeSlot = nullptr;
  Cache* const shapes = TheCache();
  if (shapes == nullptr) return nullptr;
  const unsigned start = SlotOf(key);
  for (unsigned probe = 0; probe < kProbes; ++probe) {
    uint16_t& slot = shapes->slots[(start + probe) & (kSlots - 1)];
    if (slot == 0) {
      freeSlot = &slot;
      return nullptr;
    }
    if (SameKey(shapes->shapes[slot - 1].key, key)) return &shapes->shapes[slot - 1];
  }
  return nullptr;
}

CachedShape* CacheShape(uint16_t& freeSlot, const ShapeKey& key, int x0, int y0) {
  Cache& shapes = *cache;  // a free slot means the cache was made
  const int lines = maxLine - minLine + 1;
  if (minLine > maxLine || lines > kShapeLines || shapes.shapesUsed == kShapes ||
      shapes.linesUsed + uint32_t(lines) > kLines) {
    return nullptr;
  }
  CachedLine* const first = &shapes.lines[shapes.linesUsed];
  int left = 127, right = -128;
  for (int y = minLine; y <= maxLine; ++y) {
    const SpanEntry& entry = SpanTable[y];
    const uint8_t crossings = SpanCrossings[y];
    CachedLine line = {0, 0, 0, 0, 0, 0, crossings, 0, kNoIndices};
    if (crossings >= 1) {
      const int x = static_cast<int16_t>(entry.firstX - x0);
      if (!FitsByte(x) || !FitsByte(entry.firstU) || !FitsByte(entry.firstV)) return nullptr;
      line.firstX = static_cast<int8_t>(x);
      line.firstU = static_cast<int8_t>(entry.firstU);
      line.firstV = static_cast<int8_t>(entry.firstV);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (crossings == 2) {
      const int x = static_cast<int16_t>(entry.secondX - x0);
      if (!FitsByte(x) || !FitsByte(entry.secondU) || !FitsByte(entry.secondV)) return nullptr;
      line.secondX = static_cast<int8_t>(x);
      line.secondU = static_cast<int8_t>(entry.secondU);
      line.secondV = static_cast<int8_t>(entry.secondV);
      line.reach = static_cast<uint8_t>(Abs(line.secondX - line.firstX));
      left = std::min(left, x);
      right = std::max(right, x);
    }
    first[y - minLine] = line;
  }
  CachedShape& shape = shapes.shapes[shapes.shapesUsed];
  shape = {key,   static_cast<int16_t>(minLine - y0), static_cast<int16_t>(maxLine - y0), shapes.linesUsed, false,
           false, static_cast<int8_t>(left),          static_cast<int8_t>(right)};
  shapes.linesUsed += uint32_t(lines);
  freeSlot = static_cast<uint16_t>(++shapes.shapesUsed);
  return &shape;
}

void MakeTexelIndices(CachedShape& shape) {
  if (shape.indexed) return;
  shape.indexed = true;
  if (shape.key.lastU != 15 || shape.key.lastV != 15) return;
  Cache& shapes = *cache;  // a cached shape means the cache was made
  CachedLine* line = &shapes.lines[shape.first];
  for (int y = minLine; y <= maxLine; ++y, ++line) {
    const SpanEntry& entry = SpanTable[y];
    const int length = Abs(static_cast<int16_t>(entry.secondX) - static_cast<int16_t>(entry.firstX));
    if (SpanCrossings[y] != 2 || length == 0) continue;
    if (shapes.indicesUsed + uint32_t(length) + 1 > kIndices) return;
    // The indices of the span's length + 1 pixels, stepped as the shaded
    // tile's painting steps them.
    ShadedTexels texels(nullptr, TexelSteps(entry, length));
    uint8_t* const indices = shapes.indices + shapes.indicesUsed;
    for (int k = 0; k <= length; ++k) indices[k] = static_cast<uint8_t>(texels.NextIndex());
    line->indices = shapes.indicesUsed;
    shapes.indicesUsed += uint32_t(length) + 1;
  }
  shape.allIndexed = true;
}

void WriteShape(const CachedShape& shape, int x0, int y0) {
  const CachedLine* line = ShapeLines(shape);
  for (int y = y0 + shape.top; y <= y0 + shape.bottom; ++y, ++line) {
    SpanEntry& entry = SpanTable[y];
    SpanCrossings[y] = line->crossings;
    if (line->crossings == 0) continue;
    entry.firstX = static_cast<uint16_t>(x0 + line->firstX);
    entry.firstU = line->firstU;
    entry.firstV = line->firstV;
    if (line->crossings == 1) continue;
    entry.secondX = static_cast<uint16_t>(x0 + line->secondX);
    entry.secondU = line->secondU;
    entry.secondV = line->secondV;
  }
  minLine = static_cast<uint16_t>(y0 + shape.top);
  maxLine = static_cast<uint16_t>(y0 + shape.bottom);
}

const CachedLine* ShapeLines(const CachedShape& shape) { return &cache->lines[shape.first]; }
const uint8_t* TexelIndices(uint32_t at) { return cache->indices + at; }

namespace {

// The byte offset of screen line y's column 0 on the drawing page.
uint32_t LineOffset(int y) { return uint32_t(uint16_t(y + vesa::PageOrigin)) * vesa::LineBytes; }

// Whether a cached shape at first corner (x0, y0) lies right of column 0
// and left of 32768 (where x * 2 wraps), its lines one after the other in
// the page's memory: then each span's bytes lie between its ends'.
bool ShapeInColumns(const CachedShape& shape, int x0, int y0) {
  const int left = x0 + shape.left, right = x0 + shape.right;
  return shape.left <= shape.right && left >= 0 && right <= 0x7FFF &&
         uint16_t(y0 + shape.top + vesa::PageOrigin) <= uint16_t(y0 + shape.bottom + vesa::PageOrigin);
}

// One crossing (or two at one column): the texel goes on unscaled.
RASTER_INLINE void PaintOnePixel(int x, int y, const CachedLine& line, const vesa::ImageBlock& texture) {
  vesa::PutRawPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                    vesa::GetBlockPixel(static_cast<uint16_t>(line.firstU), static_cast<uint16_t>(line.firstV), texture));
}

// The lines top..bottom of a cached shape lying as ShapeInColumns says,
// from its cached line `line` on: a span wholly in one bank is stored
// straight into the window, as DirectRun would let PaintSpan store it,
// without its checks. With kOneBank the whole shape lies in the current
// bank. A line's reach, cached, is the one-pixel test and the count.
template <bool kOneBank>
void PaintCachedLines(const Cache& shapes, const CachedLine* line, int top, int bottom, int x0,
                      const vesa::ImageBlock& texture, const uint16_t* shaded) {
  uint32_t lineStart = LineOffset(top);
  for (int y = top; y <= bottom; ++y, ++line, lineStart += vesa::LineBytes) {
    if (line->crossings == 0) continue;
    const int first = x0 + line->firstX;
    const int reach = line->reach;
    if (reach == 0) {
      if (kOneBank) {
        // Stored straight there too, as PutRawPixel would store it: a
        // cached line's texel lies on the 16 x 16 tile (the edges'
        // coordinates round between 0 and 15).
        const uint8_t* const texel = texture.data + vesa::kImageHeaderBytes + 2 * (16 * line->firstV + line->firstU);
        StoreWord(pc::Window() + static_cast<uint16_t>(lineStart + uint32_t(2 * first)),
                  static_cast<unsigned>(texel[0] | (texel[1] << 8)));
      } else {
        PaintOnePixel(first, y, *line, texture);
      }
      continue;
    }
    const bool leftwards = line->secondX < line->firstX;
    if (!kOneBank) {
      const int second = leftwards ? first - reach : first + reach;
      const uint32_t low = lineStart + uint32_t(2 * std::min(first, second));
      const uint32_t high = lineStart + uint32_t(2 * std::max(first, second)) + 1;
      if ((low >> 16) != (high >> 16)) {
        PaintIndexedSpan(static_cast<uint16_t>(y), first, second, shapes.indices + line->indices, shaded);
        continue;
      }
      vesa::SelectBankOf(low);
    }
    uint8_t* const to = pc::Window() + static_cast<uint16_t>(lineStart + uint32_t(2 * first));
    IndexedTexels texels{shapes.indices + line->indices, shaded};
    StoreRun(to, leftwards, reach + 1, texels);
  }
}

}  // namespace

// Not inlined: clang's registers for DrawShadedQuad would spill the pair
// loop (docs/performance.md).
[[gnu::noinline]] void PaintCachedShape(const CachedShape& shape, int x0, int y0, const vesa::ImageBlock& texture,
                                        const uint16_t* shaded) {
  const Cache& shapes = *cache;  // a cached shape means the cache was made
  const CachedLine* line = &shapes.lines[shape.first];
  if (ShapeInColumns(shape, x0, y0)) {
    const int top = y0 + shape.top, bottom = y0 + shape.bottom;
    const uint32_t lowest = LineOffset(top) + uint32_t(2 * (x0 + shape.left));
    const uint32_t highest = LineOffset(bottom) + uint32_t(2 * (x0 + shape.right)) + 1;
    if ((lowest >> 16) == (highest >> 16)) {
      // Most shapes lie in one bank: selected once, as their first pixel
      // would select it, no span needs a check of its own.
      vesa::SelectBankOf(lowest);
      PaintCachedLines<true>(shapes, line, top, bottom, x0, texture, shaded);
    } else {
      PaintCachedLines<false>(shapes, line, top, bottom, x0, texture, shaded);
    }
    return;
  }
  for (int y = y0 + shape.top; y <= y0 + shape.bottom; ++y, ++line) {
    if (line->crossings == 0) continue;
    const int first = static_cast<int16_t>(x0 + line->firstX);
    if (line->crossings == 1 || line->secondX == line->firstX) {
      if (first >= 0) PaintOnePixel(first, y, *line, texture);
      continue;
    }
    const int second = static_cast<int16_t>(x0 + line->secondX);
    PaintIndexedSpan(static_cast<uint16_t>(y), first, second, shapes.indices + line->indices, shaded);
  }
}

void FlushShapeCache() {
  if (cache == nullptr) return;
  for (uint16_t& slot : cache->slots) slot = 0;
  cache->shapesUsed = 0;
  cache->linesUsed = 0;
  cache->indicesUsed = 0;
}

unsigned CachedShapes() { return cache != nullptr ? cache->shapesUsed : 0; }

}  // namespace raster
