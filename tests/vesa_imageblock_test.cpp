// Image blocks: capture and put back through the banked window, right-edge
// clipping, the transparent value, texel reads, and blocks that are too
// small for what their header says.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/test_support.h"
#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"

namespace {

using vesa_testing::At;
using vesa_testing::Byte;
using vesa_testing::StartMode;
using vesa_testing::Word;

// A block backed by a vector of exactly its size, so that the sanitizer
// sees any access past it.
struct Storage {
  std::vector<uint8_t> bytes;
  vesa::ImageBlock block;

  explicit Storage(size_t size, uint8_t fill = 0) : bytes(size, fill) {
    block.data = bytes.data();
    block.size = uint32_t(size);
  }
  // A move keeps the vector's bytes where the block points; a copy would not.
  Storage(Storage&&) = default;
  Storage(const Storage&) = delete;
  uint16_t WordAt(size_t at) const { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); }
  void SetWord(size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
  }
};

// A 16-bit block of width x height whose pixel (c, r) is 100h * r + c + 1.
Storage Numbered(uint16_t width, uint16_t height) {
  Storage s(8 + size_t(width) * height * 2);
  s.SetWord(0, width);
  s.SetWord(2, height);
  s.SetWord(4, 16);
  for (uint16_t r = 0; r < height; ++r) {
    for (uint16_t c = 0; c < width; ++c) s.SetWord(8 + 2 * (size_t(r) * width + c), uint16_t(0x100 * r + c + 1));
  }
  return s;
}

class ImageBlocks : public testing::Test {
 protected:
  void SetUp() override { StartMode(0x111); }
};

TEST_F(ImageBlocks, GetImageFillsHeaderAndPixelsAndKeepsReserved) {
  for (uint16_t y = 0; y < 16; ++y) {
    for (uint16_t x = 0; x < 16; ++x) vesa::PutRawPixel(x, y, uint16_t(x * 16 + y + 7));
  }
  Storage s(520);
  s.SetWord(6, 0xBEEF);
  vesa::GetImage(0, 0, 15, 15, s.block);
  EXPECT_EQ(s.WordAt(0), 16);
  EXPECT_EQ(s.WordAt(2), 16);
  EXPECT_EQ(s.WordAt(4), 16);
  EXPECT_EQ(s.WordAt(6), 0xBEEF);
  EXPECT_EQ(vesa::BlockWidth(s.block), 16);
  EXPECT_EQ(vesa::BlockHeight(s.block), 16);
  EXPECT_EQ(vesa::BlockBits(s.block), 16);
  for (uint16_t y = 0; y < 16; ++y) {
    for (uint16_t x = 0; x < 16; ++x) {
      EXPECT_EQ(s.WordAt(8 + 32 * y + 2 * x), x * 16 + y + 7);
      EXPECT_EQ(vesa::GetBlockPixel(x, y, s.block), x * 16 + y + 7);
    }
  }
}

TEST_F(ImageBlocks, AOnePixelBlockHoldsOneWord) {
  vesa::PutRawPixel(5, 5, 0x1357);
  Storage s(10);
  vesa::GetImage(5, 5, 5, 5, s.block);
  EXPECT_EQ(s.WordAt(0), 1);
  EXPECT_EQ(s.WordAt(2), 1);
  EXPECT_EQ(s.WordAt(8), 0x1357);
}

struct ClipCase {
  uint16_t x;
  uint16_t drawn;  // columns drawn per row
};

class RightEdge : public testing::TestWithParam<ClipCase> {
 protected:
  void SetUp() override { StartMode(0x111); }
};

TEST_P(RightEdge, PutImageDrawsOnlyColumnsUpToMaxX) {
  const ClipCase c = GetParam();
  const Storage s = Numbered(16, 4);
  vesa::PutImage(c.x, 10, s.block);
  for (uint16_t r = 0; r < 4; ++r) {
    for (uint16_t col = 0; col < c.drawn; ++col) {
      EXPECT_EQ(Word(At(c.x + col, 10 + r)), 0x100 * r + col + 1) << col << "," << r;
    }
  }
  // The columns cut off do not run on into the start of the next line.
  for (uint16_t x = 0; x < 16; ++x) EXPECT_EQ(Word(At(x, 14)), 0) << x;
  if (c.drawn < 16) {
    EXPECT_EQ(Word(At(0, 11)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RightEdge, testing::Values(ClipCase{630, 10}, ClipCase{624, 16}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, std::to_string(one.param.x) + " " + std::to_string(one.param.drawn) + " columns");
    });

TEST_F(ImageBlocks, ARowOverTheBankEndContinuesInTheNextBank) {
  const Storage s = Numbered(200, 2);
  ASSERT_EQ(At(100, 51), 65480u);
  vesa::PutImage(100, 51, s.block);
  EXPECT_EQ(Word(65480), 0x0001);
  EXPECT_EQ(Word(65534), 28);          // the 28th word ends bank 0
  EXPECT_EQ(Word(65536), 29);          // the 29th begins bank 1
  EXPECT_EQ(Word(65536 + 1224), 0x0101);  // the second row starts at 1224 of bank 1
  EXPECT_EQ(Word(65536 + 1224 + 398), 0x0100 + 200);
  // The wrap inside the first row, then the start of the second row in
  // bank 1, each select it; all through the far entry.
  EXPECT_EQ(machine::WindowMoves(), 2u);
  EXPECT_EQ(machine::WindowInterruptCalls(), 0u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  EXPECT_EQ(vesa_testing::ShownBank(), 1u);

  Storage back(s.bytes.size());
  vesa::GetImage(100, 51, 299, 52, back.block);
  EXPECT_EQ(back.bytes, s.bytes);
}

TEST_F(ImageBlocks, TheStartOfTheNextRowIsSelectedAfterTheLastRowToo) {
  const Storage s = Numbered(200, 1);
  vesa::PutImage(100, 51, s.block);
  EXPECT_EQ(machine::WindowMoves(), 2u);
  EXPECT_EQ(vesa::CurrentBank, 1);
}

TEST_F(ImageBlocks, PutImageTransparentLeavesTheScreenUnderTheKey) {
  Storage s = Numbered(4, 2);
  s.SetWord(8 + 2 * 1, 0);      // (1, 0)
  s.SetWord(8 + 2 * 6, 0);      // (2, 1)
  s.SetWord(8 + 2 * 3, 0x1234);  // (3, 0): equal to the key below
  for (uint16_t y = 0; y < 2; ++y) {
    for (uint16_t x = 0; x < 4; ++x) vesa::PutRawPixel(20 + x, 30 + y, 0x7777);
  }
  vesa::PutImageTransparent(20, 30, 0, s.block);
  EXPECT_EQ(Word(At(20, 30)), 0x0001);
  EXPECT_EQ(Word(At(21, 30)), 0x7777);
  EXPECT_EQ(Word(At(23, 30)), 0x1234);
  EXPECT_EQ(Word(At(22, 31)), 0x7777);
  EXPECT_EQ(Word(At(23, 31)), 0x0104);
  vesa::PutImageTransparent(20, 30, 0x1234, s.block);
  EXPECT_EQ(Word(At(21, 30)), 0);  // now written
}

TEST_F(ImageBlocks, BlockPixelsReadTheWordAtTheirOffset) {
  Storage s = Numbered(16, 16);
  EXPECT_EQ(vesa::GetBlockPixel(3, 5, s.block), s.WordAt(8 + 32 * 5 + 2 * 3));
  EXPECT_EQ(vesa::GetBlockPixel(15, 15, s.block), 0x0F10);
  s.SetWord(8, 0xFFFF);
  s.SetWord(10, 0x0841);
  uint8_t r, g, b;
  vesa::GetBlockPixelRGB(0, 0, s.block, r, g, b);
  EXPECT_EQ(r, 31);
  EXPECT_EQ(g, 63);
  EXPECT_EQ(b, 31);
  vesa::GetBlockPixelRGB(1, 0, s.block, r, g, b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(vesa::GetBlockPixel(0, 16, s.block), 0);  // past the block
  EXPECT_EQ(vesa::GetBlockPixel(0xFFFF, 0, s.block), 0);
}

TEST_F(ImageBlocks, ABlockSmallerThanItsHeaderSaysIsReadAndWrittenOnlyWithinItself) {
  for (uint16_t y = 0; y < 16; ++y) {
    for (uint16_t x = 0; x < 16; ++x) vesa::PutRawPixel(x, y, 0x4444);
  }
  Storage small(8 + 101);  // 50 words and one byte
  vesa::GetImage(0, 0, 15, 15, small.block);
  EXPECT_EQ(small.WordAt(0), 16);
  EXPECT_EQ(small.WordAt(8 + 98), 0x4444);
  EXPECT_EQ(small.bytes[8 + 100], 0x44);

  for (size_t i = 8; i < small.bytes.size(); ++i) small.bytes[i] = 0x11;
  vesa::PutImage(100, 100, small.block);
  EXPECT_EQ(Word(At(100, 100)), 0x1111);
  EXPECT_EQ(Word(At(101, 103)), 0x1111);  // word 49: row 3, column 1
  EXPECT_EQ(Word(At(102, 103)), 0x0011);  // only the byte inside the block
  EXPECT_EQ(Word(At(103, 103)), 0);
  vesa::PutImageTransparent(200, 100, 0, small.block);
  EXPECT_EQ(Word(At(201, 103)), 0x1111);
  EXPECT_EQ(Word(At(202, 103)), 0);  // half a word is not compared, not written
}

TEST_F(ImageBlocks, APutThatStartsBeyondTheLastColumnShowsNothing) {
  // Past MaxX + 1 the visible width would wrap in 16 bits to a row of
  // about 65,535 pixels; the put shows nothing instead.
  ASSERT_EQ(vesa::MaxX, 639);
  Storage s = Numbered(16, 16);
  const std::vector<uint8_t> before(machine::VideoMemory().begin(), machine::VideoMemory().end());
  for (uint16_t x : {640, 641, 655, 1000, 0x7FFF, 0xFFF0, 0xFFFF}) {
    SCOPED_TRACE(x);
    vesa::PutImage(x, 10, s.block);
    vesa::PutImageTransparent(x, 10, 0, s.block);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), machine::VideoMemory().begin()));
    EXPECT_EQ(vesa::CurrentBank, vesa_testing::ShownBank());
  }
}

TEST_F(ImageBlocks, NoCopyGoesPastTheBlockWhateverItsHeaderOrRectangleClaims) {
  // A 520-byte block whose header claims 1000 x 1000 pixels: the put
  // copies its 256 pixels into row 0 and stops there (a 16-bit block
  // offset walked on would wrap to the header after 33 rows and put it
  // and the pixels again).
  for (int transparent = 0; transparent < 2; ++transparent) {
    SCOPED_TRACE(transparent);
    StartMode(0x111);
    Storage s(520, 0x11);
    s.SetWord(0, 1000);
    s.SetWord(2, 1000);
    s.SetWord(4, 16);
    if (transparent) {
      vesa::PutImageTransparent(0, 0, 0, s.block);
    } else {
      vesa::PutImage(0, 0, s.block);
    }
    const auto memory = machine::VideoMemory();
    const size_t written = size_t(std::count_if(memory.begin(), memory.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_EQ(written, 512u);
    EXPECT_EQ(Word(At(0, 0)), 0x1111);
    EXPECT_EQ(Word(At(255, 0)), 0x1111);
    EXPECT_EQ(vesa::CurrentBank, vesa_testing::ShownBank());
  }
  // A rectangle of 65,535 x 1 pixels (x2 = x1 - 2) into the same block:
  // the header says so, 256 pixels follow it, and the screen's bytes
  // beyond them never come round to the header.
  StartMode(0x111);
  for (uint16_t x = 0; x < 640; ++x) vesa::PutRawPixel(x, 0, uint16_t(0x8000 + x));
  for (uint16_t x = 0; x < 640; ++x) vesa::PutRawPixel(x, 1, 0x7777);
  Storage s(520);
  vesa::GetImage(10, 0, 8, 0, s.block);
  EXPECT_EQ(vesa::BlockWidth(s.block), 0xFFFF);
  EXPECT_EQ(vesa::BlockHeight(s.block), 1);
  EXPECT_EQ(vesa::BlockBits(s.block), 16);
  EXPECT_EQ(s.WordAt(8), 0x800A);
  EXPECT_EQ(s.WordAt(8 + 2 * 255), 0x8000 + 10 + 255);
}

TEST_F(ImageBlocks, ABlockWithoutRoomForItsHeaderIsLeftAlone) {
  vesa::PutRawPixel(0, 200, 1);  // bank 3
  const uint64_t moves = machine::WindowMoves();
  Storage tiny(4, 0x22);
  vesa::GetImage(0, 0, 15, 15, tiny.block);
  vesa::PutImage(0, 0, tiny.block);
  vesa::PutImageTransparent(0, 0, 0, tiny.block);
  EXPECT_EQ(tiny.bytes, std::vector<uint8_t>(4, 0x22));
  EXPECT_EQ(machine::WindowMoves(), moves);
  EXPECT_EQ(vesa::BlockWidth(tiny.block), 0);
  EXPECT_EQ(vesa::GetBlockPixel(0, 0, tiny.block), 0);
  vesa::ImageBlock none;
  vesa::PutImage(0, 0, none);
  EXPECT_EQ(vesa::GetBlockPixel(0, 0, none), 0);
}

TEST_F(ImageBlocks, NewAndFreeGoThroughTheHeap) {
  const uint32_t before = machine::HeapInUse();
  vesa::ImageBlock block = vesa::NewImageBlock(520, "test");
  EXPECT_EQ(block.size, 520u);
  EXPECT_GE(machine::HeapInUse(), before + 520);
  vesa::GetImage(0, 0, 15, 15, block);
  vesa::FreeImageBlock(block);
  EXPECT_EQ(machine::HeapInUse(), before);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.size, 0u);
}

TEST(ImageBlocksByteModes, AWordOverTheWindowEndHasItsSecondByteInTheNextBank) {
  StartMode(0x101);  // 8 bits, 640 bytes a line
  ASSERT_EQ(At(255, 102), 65535u);
  for (uint32_t i = 0; i < 4; ++i) machine::VideoMemory()[65535 + i] = uint8_t(0xA0 + i);
  Storage s(8 + 4);
  vesa::GetImage(255, 102, 258, 102, s.block);
  EXPECT_EQ(std::vector<uint8_t>(s.bytes.begin() + 8, s.bytes.end()),
            (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(vesa::CurrentBank, 1);

  for (uint32_t i = 0; i < 4; ++i) machine::VideoMemory()[65535 + i] = 0;
  vesa::PutImage(255, 102, s.block);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Byte(65535 + i), 0xA0 + i);
  EXPECT_EQ(Byte(0), 0);  // nothing wrapped into the start of bank 0
  EXPECT_EQ(vesa::CurrentBank, vesa_testing::ShownBank());
}

}  // namespace
