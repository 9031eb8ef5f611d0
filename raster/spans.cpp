// The span painting (raster/spans.h).
#include "raster/spans.h"

namespace raster {

namespace {

// The table keeps columns as unsigned 16-bit words; read as signed, 0xFFFD is column -3, left of
// the screen.
int First(const SpanEntry& entry) { return static_cast<int16_t>(entry.firstX); }
int Second(const SpanEntry& entry) { return static_cast<int16_t>(entry.secondX); }
// The length divides the texel differences, so the two crossings must lie at different columns.
TexelSteps StepsOf(const SpanEntry& entry) { return TexelSteps(entry, Abs(Second(entry) - First(entry))); }

}  // namespace

[[gnu::noinline]] void PaintBlockSpan(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture,
                                      uint8_t brightness) {
  PaintSpan(y, First(entry), Second(entry), BlockTexels{StepsOf(entry), texture, ShiftedScaleOf(brightness)});
}

// Texels are read without a bounds check, unlike PaintBlockSpan's, so the block must hold every
// one the span reaches.
[[gnu::noinline]] void PaintPackedSpan(uint16_t y, const SpanEntry& entry, const uint8_t* texels, int width,
                                       uint8_t brightness) {
  PaintSpan(y, First(entry), Second(entry), PackedTexels{StepsOf(entry), texels, width, ShiftedScaleOf(brightness)});
}

[[gnu::noinline]] void PaintShadedSpan(uint16_t y, const SpanEntry& entry, const uint16_t* shaded) {
  PaintSpan(y, First(entry), Second(entry), ShadedTexels(shaded, StepsOf(entry)));
}

// Needs |second - first| + 1 indices, hidden pixels included: from -2 to 3 that is six, the first
// two skipped.
[[gnu::noinline]] void PaintIndexedSpan(uint16_t y, int first, int second, const uint8_t* indices,
                                        const uint16_t* shaded) {
  PaintSpan(y, first, second, IndexedTexels{indices, shaded});
}

// Not inlined, as the others.
[[gnu::noinline]] void PaintSpanRGB(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture,
                                    uint8_t brightness) {
  const int first = static_cast<int16_t>(entry.firstX);
  const int second = static_cast<int16_t>(entry.secondX);
  const int step = Sign(second - first);
  TexelSteps at(entry, Abs(second - first));
  const uint8_t* scale = ScaleOf(brightness);
  // The end lies one step past second, so second is painted too: 5 to 2 steps by -1 and stops at
  // 1.
  for (int x = first, end = second + step; x != end; x += step) {
    if (x >= 0) {
      uint8_t r, g, b;
      vesa::GetBlockPixelRGB(static_cast<uint16_t>(RoundToInteger(at.u)), static_cast<uint16_t>(RoundToInteger(at.v)),
                             texture, r, g, b);
      // The mask keeps each component within 0 to 63 as an index into scale.
      vesa::PutPixelRGB(static_cast<uint16_t>(x), y, scale[r & 63], scale[g & 63], scale[b & 63]);
    }
    // Stepped for hidden pixels too, or the visible ones would take the wrong texels.
    at.Step();
  }
}

}  // namespace raster
