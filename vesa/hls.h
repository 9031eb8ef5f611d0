// The HLS colour model: hue, lightness and saturation (each 0..255) to one
// colour component, reduced to the field width in 15- and 16-bit modes.
//
// The hue circle has 256 steps; each channel is full over about a third of
// it, zero over another third, and ramps linearly over 41 hues in between:
//   ramp(n)  = round(n / 42 * 256)
//   c1       = c0 + round((l - 128) / 128 * (255 - c0))   for l > 128
//            = c0 + round((l - 128) / 128 * c0)           otherwise
//   c2       = c1 + round((l - c1) * (255 - s) / 255)
//   field    = round(c2 / 255 * fieldMax)                 (15/16 bits)
// every round to nearest with halves to even. The model is evaluated in
// integers, with the same results as in doubles: the divisions by 128 are
// exact fractions whose halves go to even; the divisions by 42 and 255
// never land on a half (an even numerator over an odd half-divisor), and
// no quotient comes within 1/510 of one, far more than a double's error.
#pragma once

#include <cstdint>

#include "vesa/framebuffer.h"

namespace vesa {

namespace hls {

// a / b to the nearest integer (b > 0) where a / b is never a half.
inline int RoundQuotient(int a, int b) {
  const int n = 2 * a + b;
  const int d = 2 * b;
  return n >= 0 ? n / d : -((d - 1 - n) / d);  // floor division
}

// n / 128 to the nearest integer, halves to even.
inline int RoundDiv128(int n) {
  const int q = n >> 7;  // floor
  const int r = n & 127;
  return q + ((r > 64 || (r == 64 && (q & 1) != 0)) ? 1 : 0);
}

inline int Ramp(int n) { return RoundQuotient(n * 256, 42); }

// Base value of each channel for a hue (the pure colour at full
// saturation); green and blue follow red's curve turned by 85 and 170 steps.
inline int RedBase(int h) {
  if (h <= 43) return 255;
  if (h <= 84) return Ramp(85 - h);
  if (h <= 170) return 0;
  if (h <= 211) return Ramp(h - 170);
  return 255;
}

inline int GreenBase(int h) {
  if (h == 0) return 0;
  if (h <= 41) return Ramp(h);
  if (h <= 128) return 255;
  if (h <= 169) return Ramp(170 - h);
  return 0;
}

inline int BlueBase(int h) {
  if (h <= 85) return 0;
  if (h <= 126) return Ramp(h - 85);
  if (h <= 213) return 255;
  if (h <= 254) return Ramp(255 - h);
  return 0;
}

// Lightness and saturation applied to a base value; the full byte 0..255.
inline int Shade(int c0, int lightness, int saturation) {
  const int c1 = c0 + RoundDiv128((lightness - 128) * (lightness > 128 ? 255 - c0 : c0));
  return c1 + RoundQuotient((lightness - c1) * (255 - saturation), 255);
}

inline uint8_t ToField(int c2, int fieldMax) { return uint8_t(RoundQuotient(c2 * fieldMax, 255)); }

}  // namespace hls

inline uint8_t HlsRed(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = hls::Shade(hls::RedBase(hue), lightness, saturation);
  if (ModeBits == 15 || ModeBits == 16) return hls::ToField(c2, 31);
  return uint8_t(c2);
}

inline uint8_t HlsGreen(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = hls::Shade(hls::GreenBase(hue), lightness, saturation);
  if (ModeBits == 15) return hls::ToField(c2, 31);
  if (ModeBits == 16) return hls::ToField(c2, 63);
  return uint8_t(c2);
}

inline uint8_t HlsBlue(uint8_t hue, uint8_t lightness, uint8_t saturation) {
  const int c2 = hls::Shade(hls::BlueBase(hue), lightness, saturation);
  if (ModeBits == 15 || ModeBits == 16) return hls::ToField(c2, 31);
  return uint8_t(c2);
}

}  // namespace vesa
