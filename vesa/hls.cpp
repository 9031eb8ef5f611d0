// Hue, lightness and saturation to one colour component.
//
// The hue circle has 256 steps; each channel is full over about a third of
// it, zero over another third, and ramps linearly over 41 hues in between.
#include "vesa/hls.h"

#include <cmath>

#include "vesa/framebuffer.h"

namespace vesa {

namespace {

int Round(double value) { return int(std::nearbyint(value)); }

int Ramp(int n) { return Round(n / 42.0 * 256.0); }

// Base value of each channel for a hue (the pure colour at full
// saturation); green and blue follow red's curve turned by 85 and 170 steps.
int RedBase(int h) {
  if (h <= 43) return 255;
  if (h <= 84) return Ramp(85 - h);
  if (h <= 170) return 0;
  if (h <= 211) return Ramp(h - 170);
  return 255;
}

int GreenBase(int h) {
  if (h == 0) return 0;
  if (h <= 41) return Ramp(h);
  if (h <= 128) return 255;
  if (h <= 169) return Ramp(170 - h);
  return 0;
}

int BlueBase(int h) {
  if (h <= 85) return 0;
  if (h <= 126) return Ramp(h - 85);
  if (h <= 213) return 255;
  if (h <= 254) return Ramp(255 - h);
  return 0;
}

// Lightness and saturation applied to a base value; the full byte 0..255.
int Shade(int c0, int lightness, int saturation) {
  int c1;
  if (lightness > 128) {
    c1 = c0 + Round((lightness - 128) / 128.0 * (255 - c0));
  } else {
    c1 = c0 + Round((lightness - 128) / 128.0 * c0);
  }
  return c1 + Round((lightness - c1) * (255 - saturation) / 255.0);
}

uint8_t ToField(int c2, int fieldMax) { return uint8_t(Round(c2 / 255.0 * fieldMax)); }

}  // namespace

uint8_t HlsRed(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = Shade(RedBase(hue), lightness, saturation);
  if (ModeBits == 15 || ModeBits == 16) return ToField(c2, 31);
  return uint8_t(c2);
}

uint8_t HlsGreen(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = Shade(GreenBase(hue), lightness, saturation);
  if (ModeBits == 15) return ToField(c2, 31);
  if (ModeBits == 16) return ToField(c2, 63);
  return uint8_t(c2);
}

uint8_t HlsBlue(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = Shade(BlueBase(hue), lightness, saturation);
  if (ModeBits == 15 || ModeBits == 16) return ToField(c2, 31);
  return uint8_t(c2);
}

}  // namespace vesa
