// The shaded, texture-mapped quadrilateral. Four edge walks record, for each
// screen line, where the outline crosses it and which texel lies there; then
// each line from the topmost to the bottommost is painted as one span.
#include "raster/quad.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/rounding.h"
#include "raster/quadcache.h"
#include "vesa/framebuffer.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace raster {

SpanEntry SpanTable[kSpanLines];
uint16_t minLine = 0xFFFF;
uint16_t maxLine = 0;
uint8_t SpanCrossings[kSpanLines];

namespace {

constexpr int kLastLine = kSpanLines - 1;

// round(brightness * c / 255.0) for a brightness and every 6-bit
// component. b * c / 255 is never a half (2 * b * c is even, 255 odd), so
// rounding it to nearest is (2 * b * c + 255) / 510 in integers, with no
// library call. A brightness's row is made when first used (a terrain uses
// a few dozen of the 256).
uint8_t scaled[256][64];
bool scaledReady[256];

const uint8_t* ScaleOf(uint8_t brightness) {
  uint8_t* row = scaled[brightness];
  if (!scaledReady[brightness]) {
    for (int c = 0; c < 64; ++c) row[c] = static_cast<uint8_t>((2 * brightness * c + 255) / 510);
    scaledReady[brightness] = true;
  }
  return row;
}

// The scale of one brightness, shifted into place for 5-6-5 words: the
// word of texel t is red[t >> 11] | green[(t >> 5) & 63] | blue[t & 31].
struct ShiftedScale {
  uint16_t red[32];
  uint16_t green[64];
  uint16_t blue[32];
  int brightness = -1;
};
ShiftedScale shifted;

const ShiftedScale& ShiftedScaleOf(uint8_t brightness) {
  if (shifted.brightness != brightness) {
    const uint8_t* scale = ScaleOf(brightness);
    for (int c = 0; c < 32; ++c) shifted.red[c] = static_cast<uint16_t>(scale[c] << 11);
    for (int c = 0; c < 64; ++c) shifted.green[c] = static_cast<uint16_t>(scale[c] << 5);
    for (int c = 0; c < 32; ++c) shifted.blue[c] = scale[c];
    shifted.brightness = brightness;
  }
  return shifted;
}

// A word into the window, low byte first.
inline void StoreWord(uint8_t* to, unsigned value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const auto word = static_cast<uint16_t>(value);
  __builtin_memcpy(to, &word, 2);  // inlined where -ffreestanding makes memcpy a call
#else
  to[0] = static_cast<uint8_t>(value);
  to[1] = static_cast<uint8_t>(value >> 8);
#endif
}

// Two words into the window, `low` at `to` and `high` after it: one 32-bit
// store where the byte order allows.
// (Used by the shaded tiles' painters only: builds without them leave it.)
[[maybe_unused]] inline void StoreTwoWords(uint8_t* to, unsigned low, unsigned high) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t words = static_cast<uint16_t>(low) | static_cast<uint32_t>(high) << 16;
  __builtin_memcpy(to, &words, 4);
#else
  StoreWord(to, low);
  StoreWord(to + 2, high);
#endif
}

int Sign(int value) { return (value > 0) - (value < 0); }
// std::abs, inlined where -ffreestanding makes it a call.
int Abs(int value) { return value < 0 ? -value : value; }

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

// A span from firstX to secondX in either direction; u and v run from the
// first texel to the second, so the last pixel takes the second texel.
// Pixels left of column 0 are not painted but still step the texels, so
// the visible ones are those of the whole span.
// The span painters that step texel coordinates in doubles are not inlined
// (nor PaintPlacedSpan): inside DrawShadedQuad the 387 build would shuffle
// their x87 registers on every line and pixel of its other paths.
[[gnu::noinline]] void PaintSpan(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture,
                                 uint8_t brightness) {
  const int first = static_cast<int16_t>(entry.firstX);
  const int second = static_cast<int16_t>(entry.secondX);
  const int step = Sign(second - first);
  const int length = Abs(second - first);
  const double du = static_cast<double>(entry.secondU - entry.firstU) / length;
  const double dv = static_cast<double>(entry.secondV - entry.firstV) / length;
  const uint8_t* scale = ScaleOf(brightness);
  double u = entry.firstU;
  double v = entry.firstV;
  for (int x = first, end = second + step; x != end; x += step) {
    if (x >= 0) {
      uint8_t r, g, b;
      vesa::GetBlockPixelRGB(static_cast<uint16_t>(RoundToInteger(u)),
                             static_cast<uint16_t>(RoundToInteger(v)), texture, r, g, b);
      vesa::PutPixelRGB(static_cast<uint16_t>(x), y, scale[r & 63], scale[g & 63], scale[b & 63]);
    }
    u += du;
    v += dv;
  }
}

// The visible pixels (x >= 0) of a span from column `first` to `second`
// are one run: from column `x` on, `left` of them. The result is how many
// pixels before them lie left of column 0 (they still step the texels).
int VisibleRun(int first, int second, int& x, int& left) {
  x = first;
  left = Abs(second - first) + 1;
  if (second > first) {
    if (first < 0) {
      const int hidden = -first < left ? -first : left;
      x = 0;
      left -= hidden;
      return hidden;
    }
  } else if (first < 0) {
    left = 0;
  } else if (second < 0) {
    left = first + 1;
  }
  return 0;
}

// Up to this many pixels of a span are shaded into a buffer before they go
// to the driver as one run.
constexpr unsigned kRunPixels = 64;

// 16 x 16 textures already scaled by a brightness, kept from call to call
// where memory allows (raster/quadcache.h).
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)
#define RASTER_SHADED_TILES 1
using cache::kFoundTiles;
using cache::kTileBytes;
using cache::kTileSets;
using cache::kTileWays;

unsigned FoundIndex(const uint8_t* data, uint8_t brightness) {
  const auto address = reinterpret_cast<uintptr_t>(data);
  return static_cast<unsigned>((address >> 3) * 37 + brightness) % kFoundTiles;
}

// A slot refilled: no place of this stretch or an earlier one keeps it.
void ForgetFound(cache::TileCache& tiles, const uint16_t* texels) {
  for (cache::FoundTile& found : tiles.found) {
    if (found.texels == texels) found.stretch = 0;
  }
}
#endif

// The current stretch of unchanged textures (BeginSameTextures), 0 for
// none.
uint32_t sameTextures = 0;
uint32_t lastStretch = 0;

// The texels of a 16 x 16 texture lying wholly inside its block, scaled
// for `brightness`; nullptr where no slots are kept.
const uint16_t* ShadedTile([[maybe_unused]] const vesa::ImageBlock& texture, [[maybe_unused]] uint8_t brightness) {
#if defined(RASTER_SHADED_TILES)
  cache::TileCache* const cached = cache::Tiles();
  if (cached == nullptr) return nullptr;
  cache::TileCache& tiles = *cached;
  cache::FoundTile& found = tiles.found[FoundIndex(texture.data, brightness)];
  if (sameTextures != 0 && found.stretch == sameTextures && found.data == texture.data &&
      found.brightness == brightness) {
    return found.texels;
  }
  const auto address = reinterpret_cast<uintptr_t>(texture.data);
  // The address and brightness mixed by multiplications: the tiles' blocks
  // lie a fixed distance apart, and few of an address's bits told the sets
  // apart, so a full set pushed out tiles while others stood empty.
  const unsigned set =
      static_cast<unsigned>((static_cast<uint32_t>(address) ^ brightness * 2654435761u) * 2246822519u >> 16) % kTileSets;
  for (unsigned way = 0; way < kTileWays; ++way) {
    cache::TileTag& tag = tiles.tags[set][way];
    if (tag.data == texture.data && tag.brightness == brightness &&
        ((sameTextures != 0 && tag.checkedIn == sameTextures) ||
         std::memcmp(tiles.slots[set][way]->source, texture.data, kTileBytes) == 0)) {
      tag.checkedIn = sameTextures;
      found = {texture.data, brightness, sameTextures, tiles.slots[set][way]->texels};
      return found.texels;
    }
  }
  const unsigned way = tiles.victim[set]++ % kTileWays;
  cache::TileTag& tag = tiles.tags[set][way];
  cache::TileSlot*& slotOfWay = tiles.slots[set][way];
  if (slotOfWay == nullptr) {
    slotOfWay = &tiles.pool[tiles.poolUsed++];  // a fresh slot: nothing found refers to it
  } else {
    ForgetFound(tiles, slotOfWay->texels);
  }
  cache::TileSlot& slot = *slotOfWay;
  tag.data = texture.data;
  tag.brightness = brightness;
  tag.checkedIn = sameTextures;
  std::memcpy(slot.source, texture.data, kTileBytes);
  const ShiftedScale& scale = ShiftedScaleOf(brightness);
  const uint8_t* from = texture.data + vesa::kImageHeaderBytes;
  for (int i = 0; i < 16 * 16; ++i) {
    const unsigned texel = static_cast<unsigned>(from[2 * i] | (from[2 * i + 1] << 8));
    slot.texels[i] =
        static_cast<uint16_t>(scale.red[texel >> 11] | scale.green[(texel >> 5) & 63] | scale.blue[texel & 31]);
  }
  found = {texture.data, brightness, sameTextures, slot.texels};
  return slot.texels;
#else
  return nullptr;
#endif
}

// `count` texels of a shaded 16 x 16 tile stored into the window from `to`
// on, `stride` bytes apart, the texel coordinates starting at (u, v) and
// stepping by (du, dv). With SSE2 u and v share one register: one addition
// steps both and one conversion rounds both, each lane exactly as its own
// scalar addition and conversion would (the current rounding mode, halves
// to even), in fewer instructions a pixel.
inline void StoreShadedRun(uint8_t* to, ptrdiff_t stride, int count, double u, double v, double du, double dv,
                           const uint16_t* shaded) {
#if defined(__SSE2__) && defined(__x86_64__)
  __m128d at = _mm_set_pd(v, u);
  const __m128d step = _mm_set_pd(dv, du);
  // The rounded pair comes as two 32-bit lanes u, v, both 0 to 15: packed
  // to 16-bit lanes and multiplied by 1 and 16 and added in one pmaddwd,
  // the first lane is u + v * 16, the texel's place, without leaving the
  // register (fewer instructions a pixel than shifting it out).
  const __m128i place = _mm_set_epi16(0, 0, 0, 0, 0, 0, 16, 1);
  for (const uint8_t* const end = to + count * stride; to != end; to += stride) {
    const __m128i pair = _mm_cvtpd_epi32(at);
    const auto index = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_madd_epi16(_mm_packs_epi32(pair, pair), place)));
    StoreWord(to, shaded[index]);
    at = _mm_add_pd(at, step);
  }
#else
  for (int k = 0; k < count; ++k) {
    StoreWord(to + k * stride, shaded[RoundToInteger(v) * 16 + RoundToInteger(u)]);
    u += du;
    v += dv;
  }
#endif
}

// PaintSpan in 16-bit modes with 2-byte pixels, where PutPixelRGB of the
// scaled components puts the same word as PutRawPixel of their packing,
// through the same window calls: the span is shaded into runs that the
// driver writes. `texels` is the texture's first texel when every texel
// of the texture lies inside the block, else nullptr. kWidth is the
// texture's width when it is known when compiling (the 16 x 16 tiles), 0
// for any other (then `anyWidth`). `shaded`, when not nullptr, holds every
// texel of the 16 x 16 texture already scaled (kWidth 16 only).
template <int kWidth>
[[gnu::noinline]] void PaintSpan16(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture,
                 const uint8_t* texels, int anyWidth, uint8_t brightness, const uint16_t* shaded) {
  const int width = kWidth != 0 ? kWidth : anyWidth;
  const int first = static_cast<int16_t>(entry.firstX);
  const int second = static_cast<int16_t>(entry.secondX);
  const int step = Sign(second - first);
  const int length = Abs(second - first);
#if defined(__SSE2__) && defined(__x86_64__)
  // Both steps in one division: each lane is divided exactly as its own
  // scalar division would be.
  const __m128d steps = _mm_div_pd(_mm_set_pd(entry.secondV - entry.firstV, entry.secondU - entry.firstU),
                                   _mm_set1_pd(length));
  const double du = _mm_cvtsd_f64(steps);
  const double dv = _mm_cvtsd_f64(_mm_unpackhi_pd(steps, steps));
#else
  const double du = static_cast<double>(entry.secondU - entry.firstU) / length;
  const double dv = static_cast<double>(entry.secondV - entry.firstV) / length;
#endif
  double u = entry.firstU;
  double v = entry.firstV;
  int x = 0, left = 0;
  const int hidden = VisibleRun(first, second, x, left);
  for (int k = 0; k < hidden; ++k) {
    u += du;
    v += dv;
  }
  // u and v come within 0.5 of the straight line between the two
  // crossings' texels (the sum of at most 65,536 steps is off by far
  // less), so they round to texels between the two: when both lie in the
  // texture, so does every one of the span. Both always do: every call
  // starts from an empty table, and each of its edges runs from texel 0 to
  // the last one in u and in v, its coordinates rounded between the
  // two; a line with two crossings holds two of them. So with `texels`
  // (the whole texture in its block) every span is inside.
  const bool inside = texels != nullptr;
  if (left <= 0) return;
  if (inside) {
    if (uint8_t* to = vesa::DirectRun(static_cast<uint16_t>(x), y, step, static_cast<unsigned>(left), true)) {
      // The whole run in the current bank: stored as it is shaded.
      const ptrdiff_t stride = 2 * step;
      if (kWidth == 16 && shaded != nullptr) {
        StoreShadedRun(to, stride, left, u, v, du, dv, shaded);
        return;
      }
      const ShiftedScale& scale = ShiftedScaleOf(brightness);
      const uint16_t* red = scale.red;
      const uint16_t* green = scale.green;
      const uint16_t* blue = scale.blue;
      for (int k = 0; k < left; ++k) {
        const uint8_t* at = texels + 2 * (RoundToInteger(v) * width + RoundToInteger(u));
        const unsigned texel = static_cast<unsigned>(at[0] | (at[1] << 8));
        StoreWord(to + k * stride, red[texel >> 11] | green[(texel >> 5) & 63] | blue[texel & 31]);
        u += du;
        v += dv;
      }
      return;
    }
  }
  const ShiftedScale& scale = ShiftedScaleOf(brightness);
  const uint16_t* red = scale.red;
  const uint16_t* green = scale.green;
  const uint16_t* blue = scale.blue;
  uint16_t run[kRunPixels];
  while (left > 0) {
    const int count = left < static_cast<int>(kRunPixels) ? left : static_cast<int>(kRunPixels);
    if (inside && kWidth == 16 && shaded != nullptr) {
      for (int k = 0; k < count; ++k) {
        run[k] = shaded[RoundToInteger(v) * 16 + RoundToInteger(u)];
        u += du;
        v += dv;
      }
    } else if (inside) {
      for (int k = 0; k < count; ++k) {
        const uint8_t* at = texels + 2 * (RoundToInteger(v) * width + RoundToInteger(u));
        const unsigned texel = static_cast<unsigned>(at[0] | (at[1] << 8));
        run[k] = static_cast<uint16_t>(red[texel >> 11] | green[(texel >> 5) & 63] | blue[texel & 31]);
        u += du;
        v += dv;
      }
    } else {
      for (int k = 0; k < count; ++k) {
        const uint16_t texel = vesa::GetBlockPixel(static_cast<uint16_t>(RoundToInteger(u)),
                                                   static_cast<uint16_t>(RoundToInteger(v)), texture);
        run[k] = static_cast<uint16_t>(red[texel >> 11] | green[(texel >> 5) & 63] | blue[texel & 31]);
        u += du;
        v += dv;
      }
    }
    vesa::PutRawRun(static_cast<uint16_t>(x), y, step, run, static_cast<unsigned>(count));
    x += step * count;
    left -= count;
  }
}

#if defined(RASTER_SHADED_TILES)
// The texel places (u + 16 v) of a span's length + 1 pixels on a 16 x 16
// texture, from the first crossing's texel to the second's: summed and
// rounded exactly as PaintSpan16 and StoreShadedRun sum and round them
// (the same divisions, the same additions in the same order).
void TexelPlaces(uint8_t* places, int length, int firstU, int firstV, int secondU, int secondV) {
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128d step = _mm_div_pd(_mm_set_pd(secondV - firstV, secondU - firstU), _mm_set1_pd(length));
  __m128d at = _mm_set_pd(firstV, firstU);
  const __m128i place = _mm_set_epi16(0, 0, 0, 0, 0, 0, 16, 1);
  for (int k = 0; k <= length; ++k) {
    const __m128i pair = _mm_cvtpd_epi32(at);
    places[k] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_madd_epi16(_mm_packs_epi32(pair, pair), place)));
    at = _mm_add_pd(at, step);
  }
#else
  const double du = static_cast<double>(secondU - firstU) / length;
  const double dv = static_cast<double>(secondV - firstV) / length;
  double u = firstU;
  double v = firstV;
  for (int k = 0; k <= length; ++k) {
    places[k] = static_cast<uint8_t>(RoundToInteger(v) * 16 + RoundToInteger(u));
    u += du;
    v += dv;
  }
#endif
}

// The shaded texels of `count` (>= 1) texel places stored into the window
// from `to` on, 2 bytes apart, leftwards when `leftwards`: two pixels a
// store (the pixel of the next place lies 2 bytes to the left of this one
// when leftwards, so that pair's words go in swapped).
inline void StorePlacedRun(uint8_t* to, bool leftwards, const uint8_t* places, int count, const uint16_t* shaded) {
  // Both loops count the pairs down: clang then keeps the loop's values in
  // a 386's registers, with none reloaded from the stack a pair.
  if (leftwards) {
    for (int pairs = count >> 1; pairs != 0; --pairs, places += 2, to -= 4)
      StoreTwoWords(to - 2, shaded[places[1]], shaded[places[0]]);
  } else {
    for (int pairs = count >> 1; pairs != 0; --pairs, places += 2, to += 4)
      StoreTwoWords(to, shaded[places[0]], shaded[places[1]]);
  }
  if (count & 1) StoreWord(to, shaded[places[0]]);
}

// PaintSpan16 of a 16 x 16 shaded tile whose span's texel places are known
// (TexelPlaces): the same pixels through the same window calls, without
// the texel arithmetic.
[[gnu::noinline]] void PaintPlacedSpan(uint16_t y, const SpanEntry& entry, const uint8_t* places, const uint16_t* shaded) {
  const int first = static_cast<int16_t>(entry.firstX);
  const int second = static_cast<int16_t>(entry.secondX);
  const int step = Sign(second - first);
  int x = 0, left = 0;
  places += VisibleRun(first, second, x, left);
  if (left <= 0) return;
  if (uint8_t* to = vesa::DirectRun(static_cast<uint16_t>(x), y, step, static_cast<unsigned>(left), true)) {
    StorePlacedRun(to, step < 0, places, left, shaded);
    return;
  }
  uint16_t run[kRunPixels];
  while (left > 0) {
    const int count = left < static_cast<int>(kRunPixels) ? left : static_cast<int>(kRunPixels);
    for (int k = 0; k < count; ++k) run[k] = shaded[places[k]];
    vesa::PutRawRun(static_cast<uint16_t>(x), y, step, run, static_cast<unsigned>(count));
    places += count;
    x += step * count;
    left -= count;
  }
}
#endif

// Lines the previous call may have filled; every other line is empty. The
// first call finds the table as the program started, so it empties all.
int filledFrom = 0;
int filledTo = kLastLine;

// The corners and texture size the table was last filled from, valid only
// inside the current stretch (BeginSameTextures), where nothing else writes
// the table: a call with the same ones (the tree's shadow drawn over its
// cell) finds the table already as its walks would fill it.
struct Outline {
  int x0, y0, xu, yu, xv, yv, xuv, yuv, lastU, lastV;
  bool operator==(const Outline&) const = default;
};
Outline filledOutline = {};
uint32_t filledInStretch = 0;

// A quadrilateral's walks fill the table with a pure function of its
// corners' offsets from the first corner and its texture's size, wherever
// it lies, as long as all four corners lie on the table's lines (then
// nothing is cut off): the x steps, the texel coordinates along the edges
// and the crossing rule depend on differences only. So the lines a shape
// fills are kept, x relative to the first corner, and a quadrilateral of a
// shape met before writes them into the table instead of walking its
// edges: the same entries, fields and counts, so the same pixels. A
// terrain has few shapes (415 for tankfield's 7,879 cells, the flat sea
// 2,777 of them). Kept where memory allows, as the shaded tiles.
#if defined(RASTER_SHADED_TILES)
#define RASTER_KEPT_SHAPES 1
using cache::KeptLine;
using cache::KeptShape;
using cache::kKeptPlaces;
using cache::kKeptShapeLines;
using cache::kKeptShapes;
using cache::kKeptLines;
using cache::kNoPlaces;
using cache::kShapeProbes;
using cache::kShapeSlots;
using cache::ShapeKey;
bool placesAllowed = false;
// The kept shape whose lines fill the table now, or nullptr.
KeptShape* filledShape = nullptr;

// The key's 16 bytes as four 32-bit words (a 386 multiplies those in one
// instruction), mixed by a multiplication each.
unsigned ShapeSlot(const ShapeKey& key) {
  uint32_t words[4];
  static_assert(sizeof(ShapeKey) == sizeof words);
  __builtin_memcpy(words, &key, sizeof words);
  const uint32_t h = (words[0] * 0x9E3779B1u ^ words[1]) * 0x85EBCA77u ^ (words[2] * 0xC2B2AE3Du ^ words[3]) * 0x27D4EB2Fu;
  return static_cast<unsigned>(h >> 16) & (kShapeSlots - 1);
}

// Whether two keys are equal, compared a 32-bit word at a time (the
// defaulted == is a call of its own, a 16-bit field at a time).
bool SameKey(const ShapeKey& a, const ShapeKey& b) {
  uint32_t x[4], y[4];
  __builtin_memcpy(x, &a, sizeof x);
  __builtin_memcpy(y, &b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

// The kept shape of `key` (`found`), else the free slot it would take, or
// nullptr when its probes are all taken by other shapes.
uint16_t* FindShape(cache::ShapeCache& shapes, const ShapeKey& key, bool& found) {
  found = false;
  const unsigned start = ShapeSlot(key);
  for (unsigned probe = 0; probe < kShapeProbes; ++probe) {
    uint16_t& slot = shapes.slots[(start + probe) & (kShapeSlots - 1)];
    if (slot == 0) return &slot;
    if (SameKey(shapes.shapes[slot - 1].key, key)) {
      found = true;
      return &slot;
    }
  }
  return nullptr;
}

bool FitsByte(int value) { return value >= -128 && value <= 127; }

// Keeps the lines the walks just filled (minLine..maxLine), where they fit.
KeptShape* KeepShape(cache::ShapeCache& shapes, uint16_t& slot, const ShapeKey& key, int x0, int y0) {
  const int lines = maxLine - minLine + 1;
  if (minLine > maxLine || lines > kKeptShapeLines || shapes.shapesUsed == kKeptShapes ||
      shapes.linesUsed + uint32_t(lines) > kKeptLines) {
    return nullptr;
  }
  KeptLine* const first = &shapes.lines[shapes.linesUsed];
  int left = 127, right = -128;
  for (int y = minLine; y <= maxLine; ++y) {
    const SpanEntry& entry = SpanTable[y];
    const uint8_t crossings = SpanCrossings[y];
    KeptLine line = {0, 0, 0, 0, 0, 0, crossings, kNoPlaces};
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
      left = std::min(left, x);
      right = std::max(right, x);
    }
    first[y - minLine] = line;
  }
  KeptShape& shape = shapes.shapes[shapes.shapesUsed];
  shape = {key, static_cast<int16_t>(minLine - y0), static_cast<int16_t>(maxLine - y0), shapes.linesUsed, false, false,
           static_cast<int8_t>(left), static_cast<int8_t>(right)};
  shapes.linesUsed += uint32_t(lines);
  slot = static_cast<uint16_t>(++shapes.shapesUsed);
  return &shape;
}

// The texel places of a kept shape's spans on a 16 x 16 texture, made the
// first time it fills the table in a stretch that allows them.
void MakePlaces(cache::ShapeCache& shapes, KeptShape& shape) {
  if (shape.placed || !placesAllowed) return;
  shape.placed = true;
  if (shape.key.lastU != 15 || shape.key.lastV != 15) return;
  KeptLine* line = &shapes.lines[shape.first];
  for (int y = minLine; y <= maxLine; ++y, ++line) {
    const SpanEntry& entry = SpanTable[y];
    const int length = Abs(static_cast<int16_t>(entry.secondX) - static_cast<int16_t>(entry.firstX));
    if (SpanCrossings[y] != 2 || length == 0) continue;
    if (shapes.placesUsed + uint32_t(length) + 1 > kKeptPlaces) return;
    TexelPlaces(shapes.places + shapes.placesUsed, length, entry.firstU, entry.firstV, entry.secondU, entry.secondV);
    line->places = shapes.placesUsed;
    shapes.placesUsed += uint32_t(length) + 1;
  }
  shape.allPlaced = true;
}

// The byte offset of screen line y's column 0 on the drawing page.
uint32_t LineOffset(int y) {
  return uint32_t(uint16_t(y + vesa::PageOrigin)) * vesa::LineBytes;
}

// Whether a kept shape at first corner (x0, y0) lies right of column 0
// and left of 32768 (where x * 2 wraps), its lines one after the other in
// the page's memory: then each span's bytes lie between its ends'.
bool ShapeInColumns(const KeptShape& shape, int x0, int y0) {
  const int left = x0 + shape.left, right = x0 + shape.right;
  return shape.left <= shape.right && left >= 0 && right <= 0x7FFF &&
         uint16_t(y0 + shape.top + vesa::PageOrigin) <= uint16_t(y0 + shape.bottom + vesa::PageOrigin);
}

// The lines top..bottom of a kept shape lying as ShapeInColumns says, from
// its kept line `line` on: a span wholly in one bank is stored straight
// into the window, as DirectRun would let PaintPlacedSpan store it,
// without its checks. With kOneBank the whole shape lies in the current
// bank.
template <bool kOneBank>
void PaintKeptLines(const cache::ShapeCache& shapes, const KeptLine* line, int top, int bottom, int x0,
                    const vesa::ImageBlock& texture, const uint16_t* shaded) {
  uint32_t lineStart = LineOffset(top);
  for (int y = top; y <= bottom; ++y, ++line, lineStart += vesa::LineBytes) {
    if (line->crossings == 0) continue;
    const int first = x0 + line->firstX;
    const int span = line->secondX - line->firstX;
    if (line->crossings == 1 || span == 0) {
      vesa::PutRawPixel(static_cast<uint16_t>(first), static_cast<uint16_t>(y),
                        vesa::GetBlockPixel(static_cast<uint16_t>(line->firstU),
                                            static_cast<uint16_t>(line->firstV), texture));
      continue;
    }
    const int second = first + span;
    if (!kOneBank) {
      const uint32_t low = lineStart + uint32_t(2 * std::min(first, second));
      const uint32_t high = lineStart + uint32_t(2 * std::max(first, second)) + 1;
      if ((low >> 16) != (high >> 16)) {
        SpanEntry entry;
        entry.firstX = static_cast<uint16_t>(first);
        entry.secondX = static_cast<uint16_t>(second);
        PaintPlacedSpan(static_cast<uint16_t>(y), entry, shapes.places + line->places, shaded);
        continue;
      }
      vesa::SelectBankOf(low);
    }
    uint8_t* const to = pc::Window() + static_cast<uint16_t>(lineStart + uint32_t(2 * first));
    StorePlacedRun(to, span < 0, shapes.places + line->places, Abs(span) + 1, shaded);
  }
}

// Paints a kept shape whose every span has its texel places on a shaded
// 16 x 16 tile, from its kept lines, as the table path would after
// WriteShape: the same pixels through the same window calls, without
// writing the table.
[[gnu::noinline]] void PaintKeptShape(const cache::ShapeCache& shapes, const KeptShape& shape, int x0, int y0,
                    const vesa::ImageBlock& texture, const uint16_t* shaded) {
  const KeptLine* line = &shapes.lines[shape.first];
  if (ShapeInColumns(shape, x0, y0)) {
    const int top = y0 + shape.top, bottom = y0 + shape.bottom;
    const uint32_t lowest = LineOffset(top) + uint32_t(2 * (x0 + shape.left));
    const uint32_t highest = LineOffset(bottom) + uint32_t(2 * (x0 + shape.right)) + 1;
    if ((lowest >> 16) == (highest >> 16)) {
      // Most shapes lie in one bank: selected once, as their first pixel
      // would select it, no span needs a check of its own.
      vesa::SelectBankOf(lowest);
      PaintKeptLines<true>(shapes, line, top, bottom, x0, texture, shaded);
    } else {
      PaintKeptLines<false>(shapes, line, top, bottom, x0, texture, shaded);
    }
    return;
  }
  for (int y = y0 + shape.top; y <= y0 + shape.bottom; ++y, ++line) {
    if (line->crossings == 0) continue;
    SpanEntry entry;
    entry.firstX = static_cast<uint16_t>(x0 + line->firstX);
    entry.secondX = static_cast<uint16_t>(x0 + line->secondX);
    if (line->crossings == 1 || line->secondX == line->firstX) {
      // One crossing: the texel goes on unscaled.
      if (static_cast<int16_t>(entry.firstX) < 0) continue;
      vesa::PutRawPixel(entry.firstX, static_cast<uint16_t>(y),
                        vesa::GetBlockPixel(static_cast<uint16_t>(line->firstU),
                                            static_cast<uint16_t>(line->firstV), texture));
      continue;
    }
    PaintPlacedSpan(static_cast<uint16_t>(y), entry, shapes.places + line->places, shaded);
  }
}

// Writes a kept shape's lines into the (emptied) table for a first corner
// at (x0, y0), as its walks would.
void WriteShape(const cache::ShapeCache& shapes, const KeptShape& shape, int x0, int y0) {
  const KeptLine* line = &shapes.lines[shape.first];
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
#endif

}  // namespace

void BeginSameTextures() {
  // Stretches are numbered from 1. When the numbers come round, no old
  // outline or mark may match a new stretch; the first stretch finds none.
  if (++lastStretch == 0) {
    lastStretch = 1;
    filledInStretch = 0;
#if defined(RASTER_SHADED_TILES)
    cache::FlushStretchMarks();
#endif
  }
  sameTextures = lastStretch;
#if defined(RASTER_KEPT_SHAPES)
  placesAllowed = std::fegetround() == FE_TONEAREST;
#endif
}

void EndSameTextures() {
  sameTextures = 0;
#if defined(RASTER_KEPT_SHAPES)
  placesAllowed = false;
#endif
}

void DrawShadedQuad(int16_t cornerX, int16_t cornerY, ScreenOffset uOffset, ScreenOffset vOffset,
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

#if defined(RASTER_KEPT_SHAPES)
  const int highest = std::min(std::min(y0, yu), std::min(yv, yuv));
  const int lowest = std::max(std::max(y0, yu), std::max(yv, yuv));
  const ShapeKey key = {static_cast<int16_t>(xu - x0), static_cast<int16_t>(yu - y0),
                        static_cast<int16_t>(xv - x0), static_cast<int16_t>(yv - y0),
                        static_cast<int16_t>(xuv - x0), static_cast<int16_t>(yuv - y0),
                        static_cast<int16_t>(last_u), static_cast<int16_t>(last_v)};
  // Kept shapes are a few pixels wide (their lines' x fit a byte), so
  // their corners' x offsets do too and the key holds them exactly.
  const bool keepable = highest >= 0 && lowest <= kLastLine && FitsByte(xu - x0) && FitsByte(xv - x0) &&
                        FitsByte(xuv - x0);
  // In a stretch of unchanged textures, a shape met before whose spans all
  // have their texel places, on a 16 x 16 tile in a 16-bit mode, is painted
  // from the shape cache; the table keeps the lines it holds.
  if (keepable && placesAllowed && last_u == 15 && last_v == 15 && vesa::ModeBits == 16 &&
      vesa::PixelBytes == 2 && texture.size >= vesa::kImageHeaderBytes + 16 * 16 * 2 && texture.size <= 0x10000) {
    if (cache::ShapeCache* const shapes = cache::Shapes()) {
      bool found = false;
      const uint16_t* const slot = FindShape(*shapes, key, found);
      if (found && shapes->shapes[*slot - 1].allPlaced) {
        if (const uint16_t* const shaded = ShadedTile(texture, brightness)) {
          PaintKeptShape(*shapes, shapes->shapes[*slot - 1], x0, y0, texture, shaded);
          return;
        }
      }
    }
  }
#endif

  const Outline outline = {x0, y0, xu, yu, xv, yv, xuv, yuv, last_u, last_v};
  if (sameTextures == 0 || filledInStretch != sameTextures || !(outline == filledOutline)) {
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

#if defined(RASTER_KEPT_SHAPES)
    cache::ShapeCache* const shapes = keepable ? cache::Shapes() : nullptr;
    bool found = false;
    uint16_t* slot = shapes != nullptr ? FindShape(*shapes, key, found) : nullptr;
    if (found) {
      filledShape = &shapes->shapes[*slot - 1];
      WriteShape(*shapes, *filledShape, x0, y0);
    } else {
      WalkEdge<false>(x0, y0, 0, 0, xv, yv, 0, last_v);
      WalkEdge<true>(xv, yv, 0, last_v, xuv, yuv, last_u, last_v);
      WalkEdge<true>(x0, y0, 0, 0, xu, yu, last_u, 0);
      WalkEdge<false>(xu, yu, last_u, 0, xuv, yuv, last_u, last_v);
      filledShape = slot != nullptr ? KeepShape(*shapes, *slot, key, x0, y0) : nullptr;
    }
    if (filledShape != nullptr) MakePlaces(*shapes, *filledShape);
#else
    WalkEdge<false>(x0, y0, 0, 0, xv, yv, 0, last_v);
    WalkEdge<true>(xv, yv, 0, last_v, xuv, yuv, last_u, last_v);
    WalkEdge<true>(x0, y0, 0, 0, xu, yu, last_u, 0);
    WalkEdge<false>(xu, yu, last_u, 0, xuv, yuv, last_u, last_v);
#endif
    filledFrom = minLine;
    filledTo = maxLine;
    filledOutline = outline;
    filledInStretch = sameTextures;
  }

  const bool packed16 = vesa::ModeBits == 16 && vesa::PixelBytes == 2;
  const int width = last_u + 1;
  const uint8_t* texels = nullptr;
  if (packed16 && last_u >= 0 && last_v >= 0 &&
      8u + 2u * static_cast<uint64_t>(width) * static_cast<uint64_t>(last_v + 1) <= texture.size &&
      texture.size <= 0x10000) {
    texels = texture.data + vesa::kImageHeaderBytes;
  }
  const uint16_t* shaded = texels != nullptr && width == 16 && last_v == 15 ? ShadedTile(texture, brightness) : nullptr;

  // The bounds in locals: the compiler must assume that every store
  // through the window may change them.
  const int top = minLine, bottom = maxLine;
#if defined(RASTER_KEPT_SHAPES)
  // The kept lines of the shape filling the table, line for line, where
  // their texel places may be used (a filled shape means the shape cache
  // was made).
  const cache::ShapeCache* const shapes = filledShape != nullptr ? cache::Shapes() : nullptr;
  const KeptLine* const keptLine = shapes != nullptr && placesAllowed && shaded != nullptr && last_u == 15
                                       ? &shapes->lines[filledShape->first]
                                       : nullptr;
#endif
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
      PaintSpan(static_cast<uint16_t>(y), entry, texture, brightness);
    } else if (width == 16) {
#if defined(RASTER_KEPT_SHAPES)
      if (keptLine != nullptr && keptLine[y - top].places != kNoPlaces) {
        PaintPlacedSpan(static_cast<uint16_t>(y), entry, shapes->places + keptLine[y - top].places, shaded);
        continue;
      }
#endif
      PaintSpan16<16>(static_cast<uint16_t>(y), entry, texture, texels, width, brightness, shaded);
    } else {
      PaintSpan16<0>(static_cast<uint16_t>(y), entry, texture, texels, width, brightness, nullptr);
    }
  }
}

}  // namespace raster
