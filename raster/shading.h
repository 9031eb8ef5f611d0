// The brightness tables: a texel's 5-6-5 components scaled by a
// brightness, as round(brightness * c / 255.0). They are a pure function
// of the brightness, made when a brightness is first used and never wrong
// afterwards, so they need no flush.
#pragma once

#include <cstdint>

namespace raster {

// round(brightness * c / 255.0) for every 6-bit component c.
const uint8_t* ScaleOf(uint8_t brightness);

// The scale of one brightness, shifted into place for 5-6-5 words: the
// word of texel t is red[t >> 11] | green[(t >> 5) & 63] | blue[t & 31].
struct ShiftedScale {
  uint16_t red[32];
  uint16_t green[64];
  uint16_t blue[32];
  int brightness = -1;
};
const ShiftedScale& ShiftedScaleOf(uint8_t brightness);

inline unsigned ShadeTexel(const ShiftedScale& scale, unsigned texel) {
  return scale.red[texel >> 11] | scale.green[(texel >> 5) & 63] | scale.blue[texel & 31];
}

}  // namespace raster
