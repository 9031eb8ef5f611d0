// Image blocks: screen rectangles held in memory in the byte form of video
// memory, after a header of four 16-bit words (Width, Height, Bits,
// Reserved). Blocks are filled only by GetImage.
#pragma once

#include <cstdint>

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

void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, ImageBlock& block);
void PutImage(uint16_t x, uint16_t y, const ImageBlock& block);
void PutImageTransparent(uint16_t x, uint16_t y, uint16_t key, const ImageBlock& block);
uint16_t GetBlockPixel(uint16_t x, uint16_t y, const ImageBlock& block);
void GetBlockPixelRGB(uint16_t x, uint16_t y, const ImageBlock& block, uint8_t& r, uint8_t& g,
                      uint8_t& b);

}  // namespace vesa
