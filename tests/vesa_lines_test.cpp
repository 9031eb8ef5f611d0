// Runs, lines, saved line backgrounds and the screen clear through the
// banked frame buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "platform/pc.h"
#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"

namespace {

using vesa_testing::At;
using vesa_testing::Byte;
using vesa_testing::StartMode;
using vesa_testing::Word;

using Point = std::pair<uint16_t, uint16_t>;

// The pixels of the top-left 32 x 32 corner that are not 0.
std::set<Point> Painted() {
  // A set forgets the drawing order, so tests that use it check only which pixels were hit. The
  // order is checked through SaveLine instead.
  std::set<Point> painted;
  for (uint16_t y = 0; y < 32; ++y) {
    for (uint16_t x = 0; x < 32; ++x) {
      // A pixel drawn in colour 0 would not be seen, so callers draw with a colour whose word is
      // not 0.
      if (Word(At(x, y)) != 0) painted.insert({x, y});
    }
  }
  return painted;
}

class Lines : public testing::Test {
 protected:
  void SetUp() override { StartMode(0x111); }
};

TEST_F(Lines, HorizontalLineTakesItsEndsInEitherOrder) {
  vesa::HorizontalLine(10, 5, 3, 31, 63, 31);
  std::set<Point> expected;
  for (uint16_t x = 3; x <= 10; ++x) expected.insert({x, 5});
  EXPECT_EQ(Painted(), expected);
  // Equal ends still draw one pixel.
  vesa::HorizontalLine(20, 7, 20, 31, 63, 31);
  expected.insert({20, 7});
  EXPECT_EQ(Painted(), expected);
}

TEST_F(Lines, VerticalLineTakesItsEndsInEitherOrder) {
  vesa::VerticalLine(7, 9, 2, 1, 2, 3);
  std::set<Point> expected;
  for (uint16_t y = 2; y <= 9; ++y) expected.insert({7, y});
  EXPECT_EQ(Painted(), expected);
  // Red takes the top five bits, green the middle six and blue the low five: 1, 2, 3 gives 0x0843.
  EXPECT_EQ(Word(At(7, 2)), (1 << 11) | (2 << 5) | 3);
}

TEST_F(Lines, HorizontalLineChangesBankThroughTheVideoInterruptAfterPixel127) {
  // Counting from here leaves out window moves made while the mode was set.
  const uint64_t moves = machine::WindowMoves();
  const uint64_t interrupts = machine::WindowInterruptCalls();
  vesa::HorizontalLine(0, 51, 639, 31, 0, 31);
  EXPECT_EQ(machine::WindowMoves() - moves, 1u);
  EXPECT_EQ(machine::WindowInterruptCalls() - interrupts, 1u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  EXPECT_EQ(vesa_testing::ShownBank(), 1u);
  for (uint32_t x = 0; x < 640; ++x) ASSERT_EQ(Word(At(x, 51)), 0xF81F) << x;
  EXPECT_EQ(Word(At(0, 52)), 0);
  EXPECT_EQ(Word(At(639, 50)), 0);
}

TEST_F(Lines, ARunEndingAtTheBankEndStillMovesOn) {
  // Pixel 127 is the last word of bank 0. The window moves on although nothing is left to draw,
  // and the word at 65536 stays 0.
  vesa::HorizontalLine(100, 51, 127, 1, 1, 1);
  EXPECT_EQ(machine::WindowInterruptCalls(), 1u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  EXPECT_EQ(Word(65534), 0x0821);
  EXPECT_EQ(Word(65536), 0);
}

TEST_F(Lines, VerticalLineMovesToTheNextBankThroughTheFarEntry) {
  vesa::VerticalLine(0, 50, 53, 2, 2, 2);  // lines 50, 51 in bank 0, 52, 53 in bank 1
  EXPECT_EQ(machine::WindowMoves(), 1u);
  // A column selects its banks without the video interrupt, unlike the horizontal run above.
  EXPECT_EQ(machine::WindowInterruptCalls(), 0u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  for (uint32_t y = 50; y <= 53; ++y) EXPECT_EQ(Word(At(0, y)), 0x1042) << y;
}

struct LineCase {
  uint16_t x1, y1, x2, y2;
  std::vector<Point> pixels;  // in drawing order
};

// The longer axis advances on each step and the shorter one follows by truncation, not rounding.
// From (0, 0) to (10, 3) the row is 3 * x / 10 cut to a whole number: 0 at x = 3 (0.9), 1 at x = 4
// (1.2), 2 at x = 7 and 3 at x = 10. A walk has one point more than its longer axis has steps.
const LineCase kLineCases[] = {
    {0, 0, 10, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}}},
    {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
    {5, 5, 5, 5, {{5, 5}}},
    {0, 0, 0, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
    {2, 0, 0, 6, {{2, 0}, {2, 1}, {2, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 6}}},
};

class DrawLineCase : public testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { StartMode(0x111); }
};

TEST_P(DrawLineCase, ColoursThePixelsOfTheWalk) {
  const LineCase& c = GetParam();
  vesa::DrawLine(c.x1, c.y1, c.x2, c.y2, 31, 63, 31);
  EXPECT_EQ(Painted(), std::set<Point>(c.pixels.begin(), c.pixels.end()));
}

TEST_P(DrawLineCase, SaveAndRestoreVisitTheSamePixelsInOrder) {
  const LineCase& c = GetParam();
  for (uint16_t y = 0; y < 32; ++y) {
    // Each pixel gets its own value, none of them 0, so a saved word tells which pixel it was read
    // from.
    for (uint16_t x = 0; x < 32; ++x) vesa::PutRawPixel(x, y, uint16_t(0x100 * y + x + 1));
  }
  // The longest walk here saves 22 bytes, so filler is left after each one, and the check of
  // buffer[bytes] shows that nothing was written past the count.
  std::vector<uint8_t> buffer(64, 0xEE);
  const uint16_t bytes = uint16_t(c.pixels.size() * 2);
  EXPECT_EQ(vesa::SaveLine(c.x1, c.y1, c.x2, c.y2, buffer.data(), uint16_t(buffer.size())), bytes);
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    const auto [x, y] = c.pixels[i];
    EXPECT_EQ(buffer[2 * i] | (buffer[2 * i + 1] << 8), 0x100 * y + x + 1) << i;
  }
  EXPECT_EQ(buffer[bytes], 0xEE);

  // Blacking out the line first means that the restore has to bring back each of its pixels; the
  // sweep over the corner then also proves the neighbours untouched.
  vesa::DrawLine(c.x1, c.y1, c.x2, c.y2, 0, 0, 0);
  EXPECT_EQ(vesa::RestoreLine(c.x1, c.y1, c.x2, c.y2, buffer.data(), uint16_t(buffer.size())), bytes);
  for (uint16_t y = 0; y < 32; ++y) {
    for (uint16_t x = 0; x < 32; ++x) ASSERT_EQ(Word(At(x, y)), 0x100 * y + x + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Walks, DrawLineCase, testing::ValuesIn(kLineCases),
    [](const auto& one) {
      return testing_support::CaseName(one.index, std::to_string(one.param.x1) + " " + std::to_string(one.param.y1) + " to " + std::to_string(one.param.x2) + " " + std::to_string(one.param.y2));
    });

TEST_F(Lines, SaveLineKeepsToTheBufferItIsGiven) {
  for (uint16_t x = 0; x <= 10; ++x) vesa::PutRawPixel(x, 0, uint16_t(x + 1));
  std::vector<uint8_t> buffer(10);  // room for 5 of the 11 words
  // The result counts the whole walk, 11 points of 2 bytes, not the 10 bytes that fitted. A caller
  // can therefore see from it that the buffer was too short.
  EXPECT_EQ(vesa::SaveLine(0, 0, 10, 0, buffer.data(), uint16_t(buffer.size())), 22);
  EXPECT_EQ(buffer[8] | (buffer[9] << 8), 5);
  const std::vector<uint8_t> back = {0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0, 0x55, 0};
  EXPECT_EQ(vesa::RestoreLine(0, 0, 10, 0, back.data(), uint16_t(back.size())), 22);
  EXPECT_EQ(Word(At(4, 0)), 0x55);
  EXPECT_EQ(Word(At(5, 0)), 6);  // beyond the buffer: left alone
}

TEST_F(Lines, DrawLineAddressesThePointBeyondItsEnd) {
  vesa::DrawLine(0, 50, 0, 51, 1, 1, 1);  // the next point, (0, 52), is in bank 1
  EXPECT_EQ(machine::WindowMoves(), 1u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  EXPECT_EQ(Word(At(0, 52)), 0);
}

TEST(LinesTrueColour, SaveLineMovesWordsAtPixelAddresses) {
  StartMode(0x112);  // 3 bytes a pixel: 4 points, 6 words
  for (uint32_t i = 0; i < 32; ++i) machine::VideoMemory()[i] = uint8_t(i);
  std::vector<uint8_t> buffer(16, 0xEE);
  // Four points of 3 bytes make 12 bytes, moved as 6 words. Each word is read at the address of
  // the next pixel, 3 bytes on, so every third byte is skipped and the walk runs two pixels past
  // its end.
  EXPECT_EQ(vesa::SaveLine(0, 0, 3, 0, buffer.data(), 16), 12);
  const std::vector<uint8_t> expected = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(buffer, expected);
}

TEST(LinesTrueColour, RunsAndColumnsOverTheBankEndKeepPixelsWhole) {
  StartMode(0x112, testing_support::VbeCapture("qemu-stdvga-16mb.bin"));
  ASSERT_EQ(At(85, 34), 65535u);
  vesa::HorizontalLine(80, 34, 90, 0x11, 0x22, 0x33);
  EXPECT_EQ(machine::WindowInterruptCalls(), 1u);
  EXPECT_EQ(vesa::CurrentBank, 1);
  for (uint32_t x = 80; x <= 90; ++x) {
    // In this 24-bit mode the first colour argument lands in the lowest byte, whereas the 32-bit
    // test below expects it at byte 2.
    EXPECT_EQ(Byte(At(x, 34)), 0x11) << x;
    EXPECT_EQ(Byte(At(x, 34) + 1), 0x22) << x;
    EXPECT_EQ(Byte(At(x, 34) + 2), 0x33) << x;
  }
  // A pixel that wrapped inside the window would have left its second and third bytes at the start
  // of bank 0.
  EXPECT_EQ(Byte(0), 0);
  EXPECT_EQ(Byte(At(91, 34)), 0);

  vesa::VerticalLine(85, 33, 35, 0x44, 0x55, 0x66);
  for (uint32_t y = 33; y <= 35; ++y) {
    EXPECT_EQ(Byte(At(85, y)), 0x44) << y;
    EXPECT_EQ(Byte(At(85, y) + 1), 0x55) << y;
    EXPECT_EQ(Byte(At(85, y) + 2), 0x66) << y;
  }
  // The driver's record of the bank must match the window, or later drawing would skip a move it
  // needs.
  EXPECT_EQ(vesa::CurrentBank, vesa_testing::ShownBank());
  vesa::DrawLine(84, 34, 86, 34, 7, 8, 9);
  EXPECT_EQ(Byte(65535), 7);
  EXPECT_EQ(Byte(65536), 8);
  EXPECT_EQ(Byte(65537), 9);
  EXPECT_EQ(Byte(0), 0);
}

TEST(LinesTrueColour, The32BitFourthByteIsNotTouched) {
  StartMode(0x112, "truecolour32");
  // Marks the fourth byte of each pixel in row 1, so that a write to it would show.
  for (uint32_t x = 0; x < 8; ++x) machine::VideoMemory()[At(x, 1) + 3] = 0xAB;
  vesa::HorizontalLine(0, 1, 7, 0x10, 0x20, 0x30);
  vesa::VerticalLine(3, 0, 2, 0x10, 0x20, 0x30);
  for (uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(Byte(At(x, 1)), 0x30);
    EXPECT_EQ(Byte(At(x, 1) + 2), 0x10);
    EXPECT_EQ(Byte(At(x, 1) + 3), 0xAB);
  }
  EXPECT_EQ(Byte(At(3, 0) + 3), 0);
}

// ------------------------------------------------------------ ClearScreen

namespace clearing {
// The handler and the retrace hook are plain functions without a context, so they report to the
// test through these variables.
uint16_t lastLine = 0;
int handlerCalls = 0;
bool handlerRanMasked = false;
bool handlerSawHalfClear = false;
bool hookSawMasked = false;

void Handler(const pc::Registers&) {
  ++handlerCalls;
  if (!machine::InterruptsEnabled()) handlerRanMasked = true;
  // Looks at the last pixel of the last line. If the handler ran before the clear was done, that
  // word would not yet be 0xFFFF.
  if (Word(At(1559, lastLine)) != 0xFFFF) handlerSawHalfClear = true;
}

void Retrace() {
  // Outside the masked clear the hook does nothing, so the mouse moves only while its event has to
  // wait.
  if (machine::InterruptsEnabled()) return;
  hookSawMasked = true;
  machine::MoveMouse(8, 8);
}
}  // namespace clearing

TEST(ClearScreen, FillsTheWholeVirtualScreenWithInterruptsMasked) {
  StartMode(0x111);
  ASSERT_EQ(vesa::SetScanLineLength(1560), 1560);
  vesa::MaxY = 600;
  clearing::lastLine = 600;

  pc::Registers regs;
  // The mouse reset comes before the handler is installed, because a reset would drop it again.
  regs.ax = 0x0000;
  pc::Intr(0x33, regs);
  regs = {};
  regs.ax = 0x000C;
  regs.cx = 0x0001;  // on motion
  regs.procedure = clearing::Handler;
  pc::Intr(0x33, regs);
  machine::SetRetraceHook(clearing::Retrace);
  // Start just before a retrace, so that it begins while the screen clears.
  const uint64_t next = (machine::Retraces() + 1) * 1000000 / machine::kRetracesPerSecond;
  while (machine::Now() + 6 < next) pc::PortIn8(0x3DA);

  vesa::ClearScreen(31, 63, 31);
  machine::SetRetraceHook(nullptr);

  EXPECT_TRUE(machine::InterruptsEnabled());
  // Without this check the ones below could pass merely because no retrace fell inside the clear.
  EXPECT_TRUE(clearing::hookSawMasked);
  EXPECT_FALSE(clearing::handlerRanMasked);
  EXPECT_FALSE(clearing::handlerSawHalfClear);
  EXPECT_EQ(clearing::handlerCalls, 1);  // held back, then delivered
  const auto memory = machine::VideoMemory();
  const uint32_t bytes = 601 * 3120;
  EXPECT_EQ(std::count(memory.begin(), memory.begin() + bytes, 0xFF), bytes);
  // The first byte after the virtual screen must stay 0, so the fill stops on the exact byte.
  EXPECT_EQ(memory[bytes], 0);
}

}  // namespace
