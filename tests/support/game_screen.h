// The game's screen for the drawing tests: mode 111h widened to a
// 1560-pixel line with rows 0 to 600, its pixels read and written straight
// in video memory, and 16 x 16 textures made from a formula.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace testing_support {

constexpr int kGameRows = 601;

// A freshly powered PC (default adapter) in mode 111h with the game's
// 1560 x 601 virtual screen.
inline void StartGameScreen() {
  PowerOn();
  vesa::InitDriver();
  vesa::SetMode(0x111, false);
  vesa::MaxY = 600;
  vesa::SetScanLineLength(1560);
}

// The 16-bit pixel (x, y) of video memory, lines vesa::LineBytes apart.
inline uint16_t Pixel(int x, int y) {
  const auto memory = machine::VideoMemory();
  const size_t at = static_cast<size_t>(y) * vesa::LineBytes + static_cast<size_t>(x) * 2;
  return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

inline void SetPixel(int x, int y, uint16_t value) {
  auto memory = machine::VideoMemory();
  const size_t at = static_cast<size_t>(y) * vesa::LineBytes + static_cast<size_t>(x) * 2;
  memory[at] = static_cast<uint8_t>(value);
  memory[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The first `lines` lines all `value`.
inline void FillLines(uint16_t value, int lines) {
  auto memory = machine::VideoMemory();
  for (size_t at = 0; at < static_cast<size_t>(lines) * vesa::LineBytes; at += 2) {
    memory[at] = static_cast<uint8_t>(value);
    memory[at + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// The bytes of the virtual screen's 601 lines.
inline std::vector<uint8_t> GameScreen() {
  const auto memory = machine::VideoMemory();
  return {memory.begin(), memory.begin() + static_cast<size_t>(kGameRows) * vesa::LineBytes};
}

// A 5:6:5 colour at brightness 0..255: each component times
// brightness / 255, rounded to nearest (halves to even).
inline uint16_t Scaled(uint16_t value, int brightness) {
  auto scale = [&](int c) { return static_cast<int>(std::nearbyint(brightness * c / 255.0)); };
  return static_cast<uint16_t>((scale(value >> 11) << 11) | (scale((value >> 5) & 63) << 5) | scale(value & 31));
}

// A new 16 x 16 picture block of 16-bit pixels whose texel (u, v) is
// texel(u, v); free it with vesa::FreeImageBlock.
template <typename Texel>
vesa::ImageBlock TextureBlock(Texel texel) {
  vesa::ImageBlock block = vesa::NewImageBlock(520, "test");
  const uint16_t header[4] = {16, 16, 16, 0};
  std::memcpy(block.data, header, sizeof header);
  for (int v = 0; v < 16; ++v) {
    for (int u = 0; u < 16; ++u) {
      const uint16_t value = texel(u, v);
      std::memcpy(block.data + 8 + 32 * v + 2 * u, &value, 2);
    }
  }
  return block;
}

}  // namespace testing_support
