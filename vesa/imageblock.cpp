// Image blocks: capture a screen rectangle, put it back opaque or with a
// transparent value.
//
// The three copies walk the screen one 16-bit word at a time: the window
// offset advances by 2 per word, the next bank is selected when it wraps to
// 0, and at the end of each row the offset goes back to the row start and
// on by LineBytes; when that crosses into the next bank, the bank after the
// row's first one is selected (again, if a wrap inside the row has already
// done so). The copies keep their own copy of the bank while they run and
// store it into CurrentBank at the end.
//
// No copy goes past the block's end (nor past the 64 KB a 16-bit block
// offset reaches): once the block is used up, the rest of the row is
// passed over and no further row is walked, whatever the header or the
// rectangle claims.
#include "vesa/imageblock.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "vesa/framebuffer.h"

namespace vesa {

namespace {

uint16_t HeaderWord(const ImageBlock& block, unsigned index) {
  if (block.size < kImageHeaderBytes || block.data == nullptr) return 0;
  return uint16_t(block.data[2 * index] | (block.data[2 * index + 1] << 8));
}

void SetHeaderWord(ImageBlock& block, unsigned index, uint16_t value) {
  block.data[2 * index] = uint8_t(value);
  block.data[2 * index + 1] = uint8_t(value >> 8);
}

enum class Copy { kToBlock, kToScreen, kToScreenTransparent };

// The state of one walk: the block, the routine's own copy of the bank,
// the window offset and the position in the block.
struct WalkState {
  uint8_t* block;
  uint32_t size;
  uint32_t limit;  // bytes reachable with a 16-bit block offset
  uint16_t key;
  uint8_t* window;
  uint16_t bank;
  uint16_t offset;
  uint32_t pos;  // counts on past the block's end, where nothing is copied
};

void MoveTo(WalkState& walk, uint16_t bank) {
  walk.bank = bank;
  MoveWindow(bank);
  walk.window = pc::Window();
}

template <Copy kCopy>
void CopyWords(WalkState& walk, uint32_t run) {
  uint8_t* screen = walk.window + walk.offset;
  uint8_t* data = walk.block + walk.pos;
  if constexpr (kCopy == Copy::kToBlock) {
    std::memcpy(data, screen, 2 * run);
  } else if constexpr (kCopy == Copy::kToScreen) {
    std::memcpy(screen, data, 2 * run);
  } else {
    // Word by word: the two bytes of a pixel go together, or not at all.
    // The key in the pixels' byte order, so that a pixel compares whole.
    const uint8_t keyBytes[2] = {uint8_t(walk.key), uint8_t(walk.key >> 8)};
    uint16_t key;
    __builtin_memcpy(&key, keyBytes, 2);  // inlined where -ffreestanding makes memcpy a call
    for (uint32_t i = 0; i < run; ++i) {
      uint16_t pixel;
      __builtin_memcpy(&pixel, data + 2 * i, 2);
      if (pixel != key) __builtin_memcpy(screen + 2 * i, &pixel, 2);
    }
  }
}

template <Copy kCopy>
void CopyByte(WalkState& walk, uint32_t at, bool write) {
  if (at >= walk.size) return;
  if constexpr (kCopy == Copy::kToBlock) {
    walk.block[at] = walk.window[walk.offset];
  } else {
    if (write) walk.window[walk.offset] = walk.block[at];
  }
}

// A word that straddles the window end, or whose bytes are not both in
// the block: byte by byte, the second byte in the next bank if need be.
template <Copy kCopy>
void CopyOddWord(WalkState& walk) {
  const uint32_t first = walk.pos;
  const uint32_t second = walk.pos + 1;
  bool write = true;
  if constexpr (kCopy == Copy::kToScreenTransparent) {
    write = first < walk.size && second < walk.size &&
            uint16_t(walk.block[first] | (walk.block[second] << 8)) != walk.key;
  }
  CopyByte<kCopy>(walk, first, write);
  if (++walk.offset == 0) MoveTo(walk, uint16_t(walk.bank + 1));
  CopyByte<kCopy>(walk, second, write);
  if (++walk.offset == 0) MoveTo(walk, uint16_t(walk.bank + 1));
  walk.pos += 2;
}

template <Copy kCopy>
void CopyRow(WalkState& walk, uint16_t words) {
  uint32_t left = words;
  while (left > 0 && walk.pos < walk.limit) {
    // Whole words before the window end and inside the block.
    uint32_t run = std::min<uint32_t>(left, (0x10000u - walk.offset) / 2);
    run = std::min<uint32_t>(run, (walk.limit - walk.pos) / 2);
    if (run == 0) {
      CopyOddWord<kCopy>(walk);
      --left;
      continue;
    }
    CopyWords<kCopy>(walk, run);
    left -= run;
    const uint32_t end = uint32_t(walk.offset) + 2 * run;
    walk.offset = uint16_t(end);
    walk.pos += 2 * run;
    if (end == 0x10000) MoveTo(walk, uint16_t(walk.bank + 1));
  }
}

// Copy `rows` rows of `words` words from linear offset `start`, passing
// over `skip` block bytes after each row (the columns cut off).
template <Copy kCopy>
void WalkRows(uint8_t* block, uint32_t size, uint16_t key, uint32_t start, uint16_t words,
              uint16_t rows, uint16_t skip) {
  uint16_t rowBank = uint16_t(start >> 16);
  uint16_t rowStart = uint16_t(start);
  SelectBankOf(start);
  WalkState walk{block, size, std::min<uint32_t>(size, 0x10000), key, pc::Window(),
                 rowBank, rowStart, uint16_t(kImageHeaderBytes)};
  for (uint32_t row = 0; row < rows && walk.pos < walk.limit; ++row) {
    walk.offset = rowStart;
    CopyRow<kCopy>(walk, words);
    const uint32_t next = uint32_t(rowStart) + LineBytes;
    rowStart = uint16_t(next);
    if (next >= 0x10000) {
      ++rowBank;
      MoveTo(walk, rowBank);
    } else if (walk.bank != rowBank) {
      // Only a row longer than a scan line wraps without the next row
      // starting in the next bank; go back to the bank the row is in.
      MoveTo(walk, rowBank);
    }
    walk.pos += skip;
  }
  CurrentBank = walk.bank;
}

// Visible width of a block put at x, and the bytes cut off each row; a
// block put beyond the last column shows nothing.
void ClipRight(uint16_t x, uint16_t width, uint16_t& visible, uint16_t& skip) {
  if (x > MaxX) {
    visible = 0;
    skip = uint16_t(width * PixelBytes);
  } else if (int32_t(x) + width - 1 > int32_t(MaxX)) {
    visible = uint16_t(MaxX - x + 1);
    skip = uint16_t((width - visible) * PixelBytes);
  } else {
    visible = width;
    skip = 0;
  }
}

uint16_t RowWords(uint16_t visible) { return uint16_t(uint16_t(visible * PixelBytes) / 2); }

}  // namespace

ImageBlock NewImageBlock(uint32_t bytes, const char* place) {
  ImageBlock block;
  block.data = static_cast<uint8_t*>(rt::GetMem(bytes, place));
  block.size = bytes;
  return block;
}

void FreeImageBlock(ImageBlock& block) {
  if (block.data != nullptr) rt::FreeMem(block.data, block.size);
  block.data = nullptr;
  block.size = 0;
}

uint16_t BlockWidth(const ImageBlock& block) { return HeaderWord(block, 0); }
uint16_t BlockHeight(const ImageBlock& block) { return HeaderWord(block, 1); }
uint16_t BlockBits(const ImageBlock& block) { return HeaderWord(block, 2); }

void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, ImageBlock& block) {
  if (block.size < kImageHeaderBytes || block.data == nullptr) return;
  const uint16_t width = uint16_t(x2 - x1 + 1);
  const uint16_t height = uint16_t(y2 - y1 + 1);
  SetHeaderWord(block, 0, width);
  SetHeaderWord(block, 1, height);
  SetHeaderWord(block, 2, uint16_t(8 * PixelBytes));
  WalkRows<Copy::kToBlock>(block.data, block.size, 0, PixelOffset(x1, y1), RowWords(width),
                           height, 0);
}

void PutImage(uint16_t x, uint16_t y, const ImageBlock& block) {
  if (block.size < kImageHeaderBytes || block.data == nullptr) return;
  uint16_t visible = 0;
  uint16_t skip = 0;
  ClipRight(x, BlockWidth(block), visible, skip);
  WalkRows<Copy::kToScreen>(block.data, block.size, 0, PixelOffset(x, y), RowWords(visible),
                            BlockHeight(block), skip);
}

void PutImageTransparent(uint16_t x, uint16_t y, uint16_t key, const ImageBlock& block) {
  if (block.size < kImageHeaderBytes || block.data == nullptr) return;
  uint16_t visible = 0;
  uint16_t skip = 0;
  ClipRight(x, BlockWidth(block), visible, skip);
  WalkRows<Copy::kToScreenTransparent>(block.data, block.size, key, PixelOffset(x, y),
                                       RowWords(visible), BlockHeight(block), skip);
}

}  // namespace vesa
