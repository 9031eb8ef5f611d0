// The shaded, texture-mapped quadrilateral. Four edge walks record, for each
// screen line, where the outline crosses it and which texel lies there; then
// each line from the topmost to the bottommost is painted as one span
// (raster/spans.h). Two caches spare work where memory allows: the shaded
// tiles (raster/shadedtiles.h) and the shapes met before with their texel
// indices (raster/shapecache.h).
#include "raster/quad.h"

#include <algorithm>
#include <cfenv>
#include <cstdint>

#include "platform/rounding.h"
#include "raster/shadedtiles.h"
#include "raster/shapecache.h"
#include "raster/spans.h"
#include "vesa/framebuffer.h"

namespace raster {

SpanEntry SpanTable[kSpanLines];
uint16_t minLine = 0xFFFF;
uint16_t maxLine = 0;
uint8_t SpanCrossings[kSpanLines];

namespace {

constexpr int kLastLine = kSpanLines - 1;

int ClampLine(int y) { return y < 0 ? 0 : (y > kLastLine ? kLastLine : y); }

void WidenBounds(int ya, int yb) {
  const int low = ClampLine(ya < yb ? ya : yb);
  const int high = ClampLine(ya > yb ? ya : yb);
  if (high > maxLine) maxLine = static_cast<uint16_t>(high);
  if (low < minLine) minLine = static_cast<uint16_t>(low);
}

// Record one crossing: the first edge to reach a line keeps the first slot,
// the latest further one owns the second. Lines off the table are dropped.
void RecordCrossing(int y, int x, int u, int v) {
  if (y < 0 || y > kLastLine) return;
  SpanEntry& entry = SpanTable[y];
  if (SpanCrossings[y] == 0) {
    entry.firstX = static_cast<uint16_t>(x);
    entry.firstU = static_cast<int16_t>(u);
    entry.firstV = static_cast<int16_t>(v);
    SpanCrossings[y] = 1;
  } else {
    entry.secondX = static_cast<uint16_t>(x);
    entry.secondU = static_cast<int16_t>(u);
    entry.secondV = static_cast<int16_t>(v);
    SpanCrossings[y] = 2;
  }
}

// floor(a / b) for b > 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

// A texture coordinate along an edge of `lines` steps: at step k it is
// RoundToInteger(a + t * d) with t = (y - ya) / (yb - ya), that is k /
// lines in doubles. The exact value a + k * d / lines is kept as a whole
// part and a remainder in lines, without a division per line. It rounds
// to its nearest integer unless it is a half, where the double evaluation
// itself decides: the doubles come within 1e-10 of the exact value, and a
// value that is not a half lies at least 1 / (2 * lines) >= 7.6e-6 from
// one, so both round alike.
struct EdgeCoordinate {
  int a, d, lines;
  int whole = 0, rest = 0;  // k * d = whole * lines + rest, 0 <= rest < lines
  int wholeStep, restStep;

  EdgeCoordinate(int from, int to, int steps) : a(from), d(to - from), lines(steps) {
    wholeStep = FloorDiv(d, lines);
    restStep = d - wholeStep * lines;
  }
  int At(int y, int ya, int yb) const {
    const int twice = 2 * rest;
    if (twice < lines) return a + whole;
    if (twice > lines) return a + whole + 1;
    const double t = static_cast<double>(y - ya) / (yb - ya);
    return RoundToInteger(a + t * d);
  }
  void Step() {
    whole += wholeStep;
    rest += restStep;
    if (rest >= lines) {
      rest -= lines;
      ++whole;
    }
  }
};

// An edge along one side of the texture: u runs along it (kAlongU) and v
// keeps its value, or the other way round. Callers pass va == vb (ua ==
// ub); ua + t * 0 is ua exactly, so the fixed one is not evaluated.
template <bool kAlongU>
inline void WalkEdge(int xa, int ya, int ua, int va, int xb, int yb, int ub, int vb) {
  WidenBounds(ya, yb);
  if (ya == yb) {
    // A horizontal edge owns its whole line, whatever was recorded there.
    if (ya < 0 || ya > kLastLine) return;
    SpanTable[ya] = {static_cast<uint16_t>(xa), static_cast<uint16_t>(xb), static_cast<int16_t>(ua),
                     static_cast<int16_t>(va),  static_cast<int16_t>(ub),  static_cast<int16_t>(vb)};
    SpanCrossings[ya] = 2;
    return;
  }
  const int sy = Sign(yb - ya);
  const int sx = Sign(xb - xa);
  const int adx = Abs(xb - xa);
  const int ady = Abs(yb - ya);
  int error = 0;
  int x = xa;
  EdgeCoordinate runs(kAlongU ? ua : va, kAlongU ? ub : vb, ady);
  const int fixed = kAlongU ? va : ua;
  for (int y = ya;; y += sy) {
    const int value = runs.At(y, ya, yb);
    RecordCrossing(y, x, kAlongU ? value : fixed, kAlongU ? fixed : value);
    if (y == yb) break;
    runs.Step();
    error += adx;
    while (error > ady) {
      error -= ady;
      x += sx;
    }
  }
}

// The texture generation (BeginSameTextures): numbered from 1, 0 outside
// one. `indicesAllowed` inside one rounding to nearest: the texel indices
// of cached shapes are made and used only there.
uint32_t generation = 0;
uint32_t lastGeneration = 0;
bool indicesAllowed = false;

// Lines the previous call may have filled; every other line is empty. The
// first call finds the table as the program started, so it empties all.
int filledFrom = 0;
int filledTo = kLastLine;

// The cached shape whose lines fill the table now, or nullptr.
CachedShape* filledShape = nullptr;

bool FitsByte(int value) { return value >= -128 && value <= 127; }

}  // namespace

void BeginSameTextures() {
  // When the numbers come round, no old mark may match a new generation:
  // the caches' marks are flushed with them.
  if (++lastGeneration == 0) {
    lastGeneration = 1;
    FlushShadedTiles();
  }
  generation = lastGeneration;
  indicesAllowed = kShadedTilesCached && std::fegetround() == FE_TONEAREST;
}

void EndSameTextures() {
  generation = 0;
  indicesAllowed = false;
}

void FlushCaches() {
  FlushShadedTiles();
  FlushShapeCache();
  filledShape = nullptr;
}

namespace {

// The quadrilateral from its span table: the edges walked (or a cached
// shape's lines written), then each line painted. Not inlined into
// DrawShadedQuad: the shapes met before then pay nothing for its values.
[[gnu::noinline]] void DrawFromTable(int16_t cornerX, int16_t cornerY, ScreenOffset uOffset, ScreenOffset vOffset,
                                     ScreenOffset uvOffset, const vesa::ImageBlock& texture, uint8_t brightness) {
  // BlockWidth and BlockHeight, read here: 0 for a block too small for
  // its header.
  const bool hasHeader = texture.size >= vesa::kImageHeaderBytes && texture.data != nullptr;
  const int last_u = (hasHeader ? texture.data[0] | (texture.data[1] << 8) : 0) - 1;
  const int last_v = (hasHeader ? texture.data[2] | (texture.data[3] << 8) : 0) - 1;
  // Corners in 16-bit screen arithmetic.
  const int x0 = cornerX, y0 = cornerY;
  const int xu = static_cast<int16_t>(cornerX + uOffset.dx), yu = static_cast<int16_t>(cornerY + uOffset.dy);
  const int xv = static_cast<int16_t>(cornerX + vOffset.dx), yv = static_cast<int16_t>(cornerY + vOffset.dy);
  const int xuv = static_cast<int16_t>(cornerX + uvOffset.dx);
  const int yuv = static_cast<int16_t>(cornerY + uvOffset.dy);

  const int highest = std::min(std::min(y0, yu), std::min(yv, yuv));
  const int lowest = std::max(std::max(y0, yu), std::max(yv, yuv));
  const ShapeKey key = {static_cast<int16_t>(xu - x0), static_cast<int16_t>(yu - y0),
                        static_cast<int16_t>(xv - x0), static_cast<int16_t>(yv - y0),
                        static_cast<int16_t>(xuv - x0), static_cast<int16_t>(yuv - y0),
                        static_cast<int16_t>(last_u), static_cast<int16_t>(last_v)};
  // Cached shapes are a few pixels wide (their lines' x fit a byte), so
  // their corners' x offsets do too and the key holds them exactly.
  const bool cacheable = kShadedTilesCached && highest >= 0 && lowest <= kLastLine && FitsByte(xu - x0) &&
                         FitsByte(xv - x0) && FitsByte(xuv - x0);
  // Every call starts from an empty table. Only the lines the previous
  // call filled (its minLine..maxLine) need emptying: the others were
  // emptied before and nothing else writes the table.
  for (int y = filledFrom; y <= filledTo; ++y) {
    SpanTable[y].firstX = EmptyX;
    SpanTable[y].secondX = EmptyX;
    SpanCrossings[y] = 0;
  }
  minLine = 0xFFFF;
  maxLine = 0;

  uint16_t* freeSlot = nullptr;
  CachedShape* const shape = cacheable ? FindShape(key, freeSlot) : nullptr;
  if (shape != nullptr) {
    filledShape = shape;
    WriteShape(*filledShape, x0, y0);
  } else {
    WalkEdge<false>(x0, y0, 0, 0, xv, yv, 0, last_v);
    WalkEdge<true>(xv, yv, 0, last_v, xuv, yuv, last_u, last_v);
    WalkEdge<true>(x0, y0, 0, 0, xu, yu, last_u, 0);
    WalkEdge<false>(xu, yu, last_u, 0, xuv, yuv, last_u, last_v);
    filledShape = freeSlot != nullptr ? CacheShape(*freeSlot, key, x0, y0) : nullptr;
  }
  if (filledShape != nullptr && indicesAllowed) MakeTexelIndices(*filledShape);
  filledFrom = minLine;
  filledTo = maxLine;

  const bool packed16 = vesa::ModeBits == 16 && vesa::PixelBytes == 2;
  const int width = last_u + 1;
  const uint8_t* texels = nullptr;
  if (packed16 && last_u >= 0 && last_v >= 0 &&
      8u + 2u * static_cast<uint64_t>(width) * static_cast<uint64_t>(last_v + 1) <= texture.size &&
      texture.size <= 0x10000) {
    texels = texture.data + vesa::kImageHeaderBytes;
  }
  // (kShadedTilesCached: a build without the caches leaves their painters out.)
  const uint16_t* shaded = kShadedTilesCached && texels != nullptr && width == 16 && last_v == 15
                               ? ShadedTile(texture, brightness, generation)
                               : nullptr;

  // The bounds in locals: the compiler must assume that every store
  // through the window may change them.
  const int top = minLine, bottom = maxLine;
  // The cached lines of the shape filling the table, line for line, where
  // their texel indices may be used.
  const CachedLine* const cachedLine =
      filledShape != nullptr && indicesAllowed && shaded != nullptr ? ShapeLines(*filledShape) : nullptr;
  const uint8_t* const indices = cachedLine != nullptr ? TexelIndices(0) : nullptr;
  for (int y = top; y <= bottom; ++y) {
    const SpanEntry& entry = SpanTable[y];
    const uint8_t crossings = SpanCrossings[y];
    if (crossings == 0) continue;  // a quadrilateral wholly above or below the table
    if (crossings == 1 || entry.secondX == entry.firstX) {
      // One crossing: the texel goes on unscaled.
      if (static_cast<int16_t>(entry.firstX) < 0) continue;
      vesa::PutRawPixel(entry.firstX, static_cast<uint16_t>(y),
                        vesa::GetBlockPixel(static_cast<uint16_t>(entry.firstU),
                                            static_cast<uint16_t>(entry.firstV), texture));
      continue;
    }
    if (!packed16) {
      PaintSpanRGB(static_cast<uint16_t>(y), entry, texture, brightness);
      continue;
    }
    const auto line = static_cast<uint16_t>(y);
    if (cachedLine != nullptr && cachedLine[y - top].indices != kNoIndices) {
      PaintIndexedSpan(line, static_cast<int16_t>(entry.firstX), static_cast<int16_t>(entry.secondX),
                       indices + cachedLine[y - top].indices, shaded);
    } else if (shaded != nullptr) {
      PaintShadedSpan(line, entry, shaded);
    } else if (texels != nullptr) {
      PaintPackedSpan(line, entry, texels, width, brightness);
    } else {
      PaintBlockSpan(line, entry, texture, brightness);
    }
  }
}

}  // namespace

// In a texture generation, a shape met before whose spans all have their
// texel indices, on a 16 x 16 tile in a 16-bit mode, is painted from the
// shape cache; the table keeps the lines it holds. Its key is the corners'
// offsets as given: in 16-bit screen arithmetic (xu - x0 is
// int16(cornerX + dx) - cornerX) each difference is the offset itself.
// Only shapes whose corners all lay on the table's lines and whose x
// offsets fit a byte are cached, and DrawFromTable takes the differences
// unwrapped: a shape found is used only where the first corner is far
// enough from the 16-bit ends for no x to wrap, and where its lines
// (y0 + top to y0 + bottom, the corners' own: dy fits its few lines, so
// no y wraps either) lie on the table.
void DrawShadedQuad(int16_t cornerX, int16_t cornerY, ScreenOffset uOffset, ScreenOffset vOffset,
                    ScreenOffset uvOffset, const vesa::ImageBlock& texture, uint8_t brightness) {
  if (indicesAllowed && vesa::ModeBits == 16 && vesa::PixelBytes == 2 &&
      texture.size >= vesa::kImageHeaderBytes + 16 * 16 * 2 && texture.size <= 0x10000 && texture.data != nullptr &&
      (texture.data[0] | (texture.data[1] << 8)) == 16 && (texture.data[2] | (texture.data[3] << 8)) == 16 &&
      cornerX >= -0x8000 + 128 && cornerX <= 0x7FFF - 128) {
    const ShapeKey key = {uOffset.dx, uOffset.dy, vOffset.dx, vOffset.dy, uvOffset.dx, uvOffset.dy, 15, 15};
    uint16_t* freeSlot = nullptr;
    const CachedShape* const shape = FindShape(key, freeSlot);
    if (shape != nullptr && shape->allIndexed && cornerY + shape->top >= 0 && cornerY + shape->bottom <= kLastLine) {
      if (const uint16_t* const shaded = ShadedTile(texture, brightness, generation)) {
        PaintCachedShape(*shape, cornerX, cornerY, texture, shaded);
        return;
      }
    }
  }
  DrawFromTable(cornerX, cornerY, uOffset, vOffset, uvOffset, texture, brightness);
}

}  // namespace raster
