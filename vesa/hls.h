// The HLS colour model: hue, lightness and saturation (each 0..255) to one
// colour component, reduced to the field width in 15- and 16-bit modes.
#pragma once

#include <cstdint>

namespace vesa {

uint8_t HlsRed(uint8_t hue, uint8_t lightness, uint8_t saturation);
uint8_t HlsGreen(uint8_t hue, uint8_t lightness, uint8_t saturation);
uint8_t HlsBlue(uint8_t hue, uint8_t lightness, uint8_t saturation);

}  // namespace vesa
