// Image blocks: screen rectangles held in memory in the byte form of video
// memory, after a header of four 16-bit words (Width, Height, Bits,
// Reserved). Blocks are filled only by GetImage.
#pragma once

#include <cstdint>

#include "vesa/framebuffer.h"

namespace vesa {

// A block and the number of bytes allocated for it (header included). The
// routines never read or write past `size`.
struct ImageBlock {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

constexpr uint32_t kImageHeaderBytes = 8;

// Allocate a block of `bytes` from the heap (run-time error 203 when it
// cannot); FreeImageBlock gives it back with its size.
ImageBlock NewImageBlock(uint32_t bytes, const char* place);
void FreeImageBlock(ImageBlock& block);

// Header words of a block (0 for a block too small to hold them).
uint16_t BlockWidth(const ImageBlock& block);
uint16_t BlockHeight(const ImageBlock& block);
uint16_t BlockBits(const ImageBlock& block);

// A block smaller than its header is left alone by all of these; bytes
// that would fall outside the block are neither read nor written.
void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, ImageBlock& block);
void PutImage(uint16_t x, uint16_t y, const ImageBlock& block);
void PutImageTransparent(uint16_t x, uint16_t y, uint16_t key, const ImageBlock& block);

// The word at byte 8 + x * PixelBytes + y * (Width * PixelBytes) of the
// block, in 16-bit arithmetic; 0 when that word lies outside the block.
inline uint16_t GetBlockPixel(uint16_t x, uint16_t y, const ImageBlock& block) {
  if (block.size < kImageHeaderBytes) return 0;
  const uint8_t* data = block.data;
  const uint16_t width = uint16_t(data[0] | (data[1] << 8));
  const uint16_t rowBytes = uint16_t(uint32_t(width) * PixelBytes);
  const uint16_t at = uint16_t(8u + uint16_t(uint32_t(x) * PixelBytes) +
                               uint16_t(uint32_t(y) * rowBytes));
  if (uint32_t(at) + 2 > block.size) return 0;
  return uint16_t(data[at] | (data[at + 1] << 8));
}

// The block's pixel taken apart as a 16-bit (5-6-5) pixel, whatever the mode.
inline void GetBlockPixelRGB(uint16_t x, uint16_t y, const ImageBlock& block, uint8_t& r,
                             uint8_t& g, uint8_t& b) {
  const uint16_t value = GetBlockPixel(x, y, block);
  r = uint8_t(value >> 11);
  g = uint8_t((value >> 5) & 0x3F);
  b = uint8_t(value & 0x1F);
}

}  // namespace vesa
