// The brightness tables (raster/shading.h).
#include "raster/shading.h"

namespace raster {

namespace {

// b * c / 255 is never a half (2 * b * c is even, 255 odd), so rounding
// it to nearest is (2 * b * c + 255) / 510 in integers, with no library
// call. A brightness's row is made when first used (a terrain uses a few
// dozen of the 256).
uint8_t scaled[256][64];
bool scaledReady[256];

// The shifted scale of the brightness used last: a terrain's cells come
// in runs of one brightness.
ShiftedScale shifted;

}  // namespace

const uint8_t* ScaleOf(uint8_t brightness) {
  uint8_t* row = scaled[brightness];
  if (!scaledReady[brightness]) {
    for (int c = 0; c < 64; ++c) row[c] = static_cast<uint8_t>((2 * brightness * c + 255) / 510);
    scaledReady[brightness] = true;
  }
  return row;
}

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

}  // namespace raster
