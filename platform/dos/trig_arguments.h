// The arguments the programs take the sine and cosine of, in a fixed
// order: the terrain's cos(x / 1.5 / 15 * pi) for x = 0..120 and
// sin(y / 1.5 / 15 * pi) for y = 0..150 (game/terrain.cpp), then the aim's
// angle azimuth / 180 * pi for every 16-bit azimuth (game/tankfield.cpp).
// Both functions are taken of each. The build's table generator and the
// DOS math check go over them (docs/dos.md).
#pragma once

#include <cstdint>
#include <numbers>

namespace trig {

template <typename Visit>
void ForEachArgument(Visit visit) {
  const double pi = std::numbers::pi;
  for (int x = 0; x <= 120; ++x) visit(x / 1.5 / 15 * pi);
  for (int y = 0; y <= 150; ++y) visit(y / 1.5 / 15 * pi);
  for (int32_t azimuth = -32768; azimuth <= 32767; ++azimuth) visit(int16_t(azimuth) / 180.0 * pi);
}

}  // namespace trig
