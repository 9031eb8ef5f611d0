// Scan-out: the picture the adapter shows in each pixel format, with the
// display start and logical line, and the text screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

void SetMode(const std::string& adapter, uint16_t mode) {
  machine::Settings settings;
  settings.adapter = adapter;
  testing_support::PowerOn(settings);
  pc::Registers regs;
  regs.ax = 0x4F02;
  regs.bx = mode;
  pc::Intr(0x10, regs);
  ASSERT_EQ(regs.ax, 0x004F);
}

Rgb At(const machine::Picture& p, int x, int y) {
  const uint8_t* at = &p.rgb[(size_t(y) * p.width + x) * 3];
  return {at[0], at[1], at[2]};
}

void Store(uint32_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) machine::VideoMemory()[offset++] = b;
}

struct FormatCase {
  std::string adapter;
  uint16_t mode;
  std::initializer_list<uint8_t> bytes;  // the pixel at (1, 0)
  Rgb rgb;
};

TEST(ScanOut, PixelFormats) {
  const FormatCase cases[] = {
      {"default", 0x111, {0xFF, 0xFF}, {255, 255, 255}},
      {"default", 0x111, {0x00, 0x08}, {8, 0, 0}},      // red 1 of 31
      {"default", 0x111, {0x20, 0x00}, {0, 4, 0}},      // green 1 of 63
      {"default", 0x111, {0x1F, 0x00}, {0, 0, 255}},
      {"default", 0x110, {0x00, 0x80}, {0, 0, 0}},      // the reserved bit shows nothing
      {"default", 0x110, {0x00, 0x7C}, {255, 0, 0}},
      {"default", 0x112, {0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}},
      {"truecolour32", 0x112, {0x30, 0x20, 0x10, 0xAA}, {0x10, 0x20, 0x30}},
      {testing_support::VbeCapture("qemu-stdvga-16mb.bin"), 0x112, {0x30, 0x20, 0x10}, {0x10, 0x20, 0x30}},
      {testing_support::VbeCapture("dosbox-s3-2mb.bin"), 0x112, {0x30, 0x20, 0x10, 0}, {0x10, 0x20, 0x30}},
      {"default", 0x101, {0x01}, {0, 0, 170}},          // through the DAC: 42 of 63
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.adapter + " " + std::to_string(c.mode));
    SetMode(c.adapter, c.mode);
    const machine::DisplayState d = machine::Display();
    Store(d.bytesPerPixel, c.bytes);
    machine::Picture picture;
    machine::ScanOut(picture);
    ASSERT_EQ(picture.width, d.width);
    ASSERT_EQ(picture.height, d.height);
    EXPECT_EQ(At(picture, 1, 0), c.rgb);
    EXPECT_EQ(At(picture, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(picture, 2, 0), (Rgb{0, 0, 0}));
  }
}

TEST(ScanOut, FollowsDisplayStartAndLogicalLine) {
  SetMode("default", 0x111);
  pc::Registers regs;
  regs.ax = 0x4F06;
  regs.bx = 0x00;
  regs.cx = 1560;
  pc::Intr(0x10, regs);
  regs = {};
  regs.ax = 0x4F07;
  regs.cx = 100;
  regs.dx = 50;
  pc::Intr(0x10, regs);
  // Pixel (103, 52) of the virtual screen is (3, 2) on the display.
  Store(52 * 3120 + 103 * 2, {0xFF, 0xFF});
  machine::Picture picture;
  machine::ScanOut(picture);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(At(picture, 3, 2), (Rgb{255, 255, 255}));
  // ScanOutArea ignores the display start.
  machine::ScanOutArea(picture, 52, 1560, 1);
  EXPECT_EQ(At(picture, 103, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(At(picture, 3, 0), (Rgb{0, 0, 0}));
}

TEST(ScanOut, BeyondVideoMemoryReadsFF) {
  SetMode(testing_support::VbeCapture("dosbox-s3-2mb.bin"), 0x111);
  // 2 MB hold 1638 lines of 1280 bytes and 512 bytes of the next.
  machine::Picture picture;
  machine::ScanOutArea(picture, 1638, 640, 2);
  EXPECT_EQ(At(picture, 255, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(At(picture, 256, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(At(picture, 0, 1), (Rgb{255, 255, 255}));
}

TEST(ScanOut, TextScreenWithTheAdapterFont) {
  testing_support::PowerOn();
  machine::TextScreen()[0] = uint16_t(0x0700 | 'A');
  machine::TextScreen()[1] = uint16_t(0x1FC4);  // horizontal line, white on blue
  machine::TextScreen()[2] = uint16_t(0x1F2D);  // '-', white on blue
  machine::Picture picture;
  machine::ScanOut(picture);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  const uint8_t* font = machine::CharacterGenerator().data();
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool set = (font['A' * 32 + y] >> (7 - x)) & 1;
      const Rgb expected = set ? Rgb{170, 170, 170} : Rgb{0, 0, 0};
      EXPECT_EQ(At(picture, x, y), expected);
      lit += set;
    }
    EXPECT_EQ(At(picture, 8, y), (Rgb{0, 0, 0}));
  }
  EXPECT_GT(lit, 10);
  // The line-drawing character continues into the 9th column; '-' does not.
  for (int y = 0; y < 16; ++y) {
    const bool set = font[0xC4 * 32 + y] & 1;
    EXPECT_EQ(At(picture, 9 + 8, y), (set ? Rgb{255, 255, 255} : Rgb{0, 0, 170}));
    EXPECT_EQ(At(picture, 18 + 8, y), (Rgb{0, 0, 170}));
  }
}

TEST(ScanOut, DisplayStateOfTextAndGraphics) {
  testing_support::PowerOn();
  machine::DisplayState d = machine::Display();
  EXPECT_TRUE(d.textMode);
  EXPECT_EQ(d.mode, 0x03);
  EXPECT_EQ(d.width, 720);
  SetMode("default", 0x111);
  d = machine::Display();
  EXPECT_FALSE(d.textMode);
  EXPECT_EQ(d.bitsPerPixel, 16);
  EXPECT_EQ(d.bytesPerPixel, 2);
  EXPECT_EQ(d.redPos, 11);
  EXPECT_EQ(d.greenSize, 6);
  SetMode("default", 0x110);
  EXPECT_EQ(machine::Display().bitsPerPixel, 15);
}

}  // namespace

namespace {

// The page's canvas takes the scan-out four bytes a pixel: the same
// colours as ScanOut (and so as a shot), opaque, with the display start
// applied, in text mode, a palette mode and the direct-colour layouts.
TEST(ScanOut, RgbaIsTheSamePictureOpaque) {
  struct Case {
    std::string adapter;
    uint16_t mode;  // 0: text
  };
  const Case cases[] = {
      {"default", 0},      {"default", 0x101},      {"default", 0x110}, {"default", 0x111},
      {"default", 0x112},  {"truecolour32", 0x112}, {testing_support::VbeCapture("dosbox-s3-2mb.bin"), 0x112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter + " " + std::to_string(c.mode));
    if (c.mode == 0) {
      testing_support::PowerOn();
      for (int i = 0; i < 80 * 25; ++i) machine::TextScreen()[i] = uint16_t((i * 37 & 0x7F00) | (i & 0xFF));
    } else {
      SetMode(c.adapter, c.mode);
      pc::Registers regs;
      regs.ax = 0x4F07;
      regs.cx = 3;  // display start (3, 5)
      regs.dx = 5;
      pc::Intr(0x10, regs);
      std::span<uint8_t> memory = machine::VideoMemory();
      for (size_t i = 0; i < std::min<size_t>(memory.size(), 4u << 20); ++i) memory[i] = uint8_t(i * 2654435761u >> 13);
    }
    machine::Picture rgb;
    machine::ScanOut(rgb);
    int width = 0, height = 0;
    std::vector<uint8_t> rgba(7, 1);  // storage of the wrong size is replaced
    machine::ScanOutRgba(width, height, rgba);
    ASSERT_EQ(width, rgb.width);
    ASSERT_EQ(height, rgb.height);
    ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
    size_t differing = 0;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
      differing += rgba[p * 4] != rgb.rgb[p * 3] || rgba[p * 4 + 1] != rgb.rgb[p * 3 + 1] ||
                   rgba[p * 4 + 2] != rgb.rgb[p * 3 + 2] || rgba[p * 4 + 3] != 255;
    }
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
