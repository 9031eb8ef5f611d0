// The span painting: one line of a quadrilateral, from its first crossing
// to its second, in either direction. Its texels come from one of four
// sources (any texture block, the texels of a block that holds them all,
// a shaded 16 x 16 tile, a shaded tile's texel indices); every source
// gives the same words for the same span, and one store loop (StoreRun)
// puts them into the window or into a run for the driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rounding.h"
#include "raster/quad.h"
#include "raster/shading.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

// Words are stored low byte first, as the window holds them; every build's
// PC is little-endian, so a run buffer holds them as words too.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The texel sources and the store loop are inlined into each painter
// whatever the compiler's size heuristics say (-Os in the DOS build keeps
// them as calls, a call a pixel otherwise).
#define RASTER_INLINE [[gnu::always_inline]] inline

namespace raster {

inline int Sign(int value) { return (value > 0) - (value < 0); }
// std::abs, inlined where -ffreestanding makes it a call.
inline int Abs(int value) { return value < 0 ? -value : value; }

RASTER_INLINE void StoreWord(uint8_t* to, unsigned value) {
  const auto word = static_cast<uint16_t>(value);
  __builtin_memcpy(to, &word, 2);  // inlined where -ffreestanding makes memcpy a call
}

// `low` at `to` and `high` after it, one 32-bit store.
RASTER_INLINE void StoreTwoWords(uint8_t* to, unsigned low, unsigned high) {
  const uint32_t words = static_cast<uint16_t>(low) | static_cast<uint32_t>(high) << 16;
  __builtin_memcpy(to, &words, 4);
}

// The texel coordinates along a span of `length` steps: u and v run from
// the first crossing's texel to the second's, so the last pixel takes the
// second texel. Every source steps them alike (the same divisions, the
// same additions in the same order), so they round alike.
struct TexelSteps {
  double u, v, du, dv;
  TexelSteps(const SpanEntry& entry, int length)
      : u(entry.firstU),
        v(entry.firstV),
        du(static_cast<double>(entry.secondU - entry.firstU) / length),
        dv(static_cast<double>(entry.secondV - entry.firstV) / length) {}
  void Step() {
    u += du;
    v += dv;
  }
  void Skip(int count) {
    for (int k = 0; k < count; ++k) Step();
  }
};

// Any texture, read through GetBlockPixel (a texel outside the block is 0).
struct BlockTexels {
  TexelSteps at;
  const vesa::ImageBlock& texture;
  const ShiftedScale& scale;
  void Skip(int count) { at.Skip(count); }
  RASTER_INLINE unsigned Next() {
    const uint16_t texel = vesa::GetBlockPixel(static_cast<uint16_t>(RoundToInteger(at.u)),
                                               static_cast<uint16_t>(RoundToInteger(at.v)), texture);
    at.Step();
    return ShadeTexel(scale, texel);
  }
};

// A texture whose every texel lies inside its block, from its first texel
// on. u and v come within 0.5 of the straight line between the two
// crossings' texels (the sum of at most 65,536 steps is off by far less),
// so they round to texels between the two; both crossings hold texels of
// the texture (each edge runs from texel 0 to the last one, its
// coordinates rounded between the two), so every texel of the span does.
struct PackedTexels {
  TexelSteps at;
  const uint8_t* texels;
  int width;
  const ShiftedScale& scale;
  void Skip(int count) { at.Skip(count); }
  RASTER_INLINE unsigned Next() {
    const uint8_t* texel = texels + 2 * (RoundToInteger(at.v) * width + RoundToInteger(at.u));
    at.Step();
    return ShadeTexel(scale, static_cast<unsigned>(texel[0] | (texel[1] << 8)));
  }
};

// A 16 x 16 tile already shaded (raster/shadedtiles.h); its texels lie
// inside as PackedTexels's do. NextIndex is the texel's index u + 16 v.
// With SSE2 u and v share one register: one addition steps both and one
// conversion rounds both, each lane exactly as its own scalar addition
// and conversion would (the current rounding mode, halves to even).
struct ShadedTexels {
  const uint16_t* shaded;
#if defined(__SSE2__) && defined(__x86_64__)
  __m128d at, step;
  ShadedTexels(const uint16_t* tile, const TexelSteps& steps)
      : shaded(tile), at(_mm_set_pd(steps.v, steps.u)), step(_mm_set_pd(steps.dv, steps.du)) {}
  void Skip(int count) {
    for (int k = 0; k < count; ++k) at = _mm_add_pd(at, step);
  }
  RASTER_INLINE unsigned NextIndex() {
    // The rounded pair, two 32-bit lanes u and v (0 to 15), packed to
    // 16-bit lanes and multiplied by 1 and 16 and added in one pmaddwd:
    // the first lane is the index, without leaving the register.
    const __m128i pair = _mm_cvtpd_epi32(at);
    const __m128i weights = _mm_set_epi16(0, 0, 0, 0, 0, 0, 16, 1);
    at = _mm_add_pd(at, step);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_madd_epi16(_mm_packs_epi32(pair, pair), weights)));
  }
#else
  TexelSteps at;
  ShadedTexels(const uint16_t* tile, const TexelSteps& steps) : shaded(tile), at(steps) {}
  void Skip(int count) { at.Skip(count); }
  RASTER_INLINE unsigned NextIndex() {
    const unsigned index = static_cast<unsigned>(RoundToInteger(at.v) * 16 + RoundToInteger(at.u));
    at.Step();
    return index;
  }
#endif
  RASTER_INLINE unsigned Next() { return shaded[NextIndex()]; }
};

// A shaded tile's texels through the span's texel indices, made once by
// ShadedTexels (raster/shapecache.h): the same words without the texel
// arithmetic.
struct IndexedTexels {
  const uint8_t* indices;
  const uint16_t* shaded;
  void Skip(int count) { indices += count; }
  RASTER_INLINE unsigned Next() { return shaded[*indices++]; }
};

// `count` (>= 1) words of `texels` stored from `to` on, 2 bytes apart,
// leftwards when `leftwards`: two pixels a store (leftwards the next
// pixel lies 2 bytes before this one, so that pair's words go in
// swapped). The pairs are counted down: clang then keeps the loop's
// values in a 386's registers, none reloaded from the stack a pair.
template <class Texels>
RASTER_INLINE void StoreRun(uint8_t* to, bool leftwards, int count, Texels& texels) {
  if (leftwards) {
    for (int pairs = count >> 1; pairs != 0; --pairs, to -= 4) {
      const unsigned first = texels.Next();
      StoreTwoWords(to - 2, texels.Next(), first);
    }
  } else {
    for (int pairs = count >> 1; pairs != 0; --pairs, to += 4) {
      const unsigned first = texels.Next();
      StoreTwoWords(to, first, texels.Next());
    }
  }
  if (count & 1) StoreWord(to, texels.Next());
}

// The visible pixels (x >= 0) of a span from column `first` to `second`
// are one run: from column `x` on, `left` of them. The result is how many
// pixels before them lie left of column 0 (they still step the texels).
inline int VisibleRun(int first, int second, int& x, int& left) {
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

// Up to this many pixels of a span are shaded into a run before they go
// to the driver.
constexpr int kRunPixels = 64;

// A span from column `first` to `second` of line y in a 16-bit mode with
// 2-byte pixels, where PutPixelRGB of the scaled components puts the same
// word as PutRawPixel of their packing, through the same window calls.
// Pixels left of column 0 are not painted but still step the texels. A
// run that DirectRun lets store straight into the window goes there (its
// bank selected as its first pixel would select it), any other through
// runs of up to kRunPixels that PutRawRun writes.
template <class Texels>
RASTER_INLINE void PaintSpan(uint16_t y, int first, int second, Texels texels) {
  const int step = Sign(second - first);
  int x = 0, left = 0;
  texels.Skip(VisibleRun(first, second, x, left));
  if (left <= 0) return;
  if (uint8_t* to = vesa::DirectRun(static_cast<uint16_t>(x), y, step, static_cast<unsigned>(left), true)) {
    StoreRun(to, step < 0, left, texels);
    return;
  }
  uint16_t run[kRunPixels];
  while (left > 0) {
    const int count = left < kRunPixels ? left : kRunPixels;
    StoreRun(reinterpret_cast<uint8_t*>(run), false, count, texels);
    vesa::PutRawRun(static_cast<uint16_t>(x), y, step, run, static_cast<unsigned>(count));
    x += step * count;
    left -= count;
  }
}

// PaintSpan of each source, for a span of the table (both crossings at
// other columns) or of a cached shape. Functions of their own, not
// inlined: inside DrawShadedQuad the DOS build's 387 code would shuffle
// its x87 registers on every line and pixel of the other paths, and a
// source passed as a record would cost the callers a register.
void PaintBlockSpan(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture, uint8_t brightness);
void PaintPackedSpan(uint16_t y, const SpanEntry& entry, const uint8_t* texels, int width, uint8_t brightness);
void PaintShadedSpan(uint16_t y, const SpanEntry& entry, const uint16_t* shaded);
void PaintIndexedSpan(uint16_t y, int first, int second, const uint8_t* indices, const uint16_t* shaded);

// A span in any other pixel format: every texel taken apart, scaled and
// put by PutPixelRGB.
void PaintSpanRGB(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture, uint8_t brightness);

}  // namespace raster
