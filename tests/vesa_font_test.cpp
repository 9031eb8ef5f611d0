// The adapter font copied from the character generator, and text drawn
// from it pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "platform/pc.h"
#include "tests/vesa_fixture.h"
#include "vesa/font.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"

namespace {

using vesa_testing::At;
using vesa_testing::StartMode;
using vesa_testing::Word;

using Point = std::pair<uint16_t, uint16_t>;

std::set<Point> Painted(uint16_t value) {
  std::set<Point> painted;
  for (uint16_t y = 0; y < 48; ++y) {
    for (uint16_t x = 0; x < 64; ++x) {
      if (Word(At(x, y)) == value) painted.insert({x, y});
    }
  }
  return painted;
}

void SetGlyph(uint8_t ch, const uint8_t (&rows)[16]) { std::memcpy(&vesa::FontTable[ch * 16], rows, 16); }

uint8_t ReadRegister(uint16_t port, uint8_t index) {
  pc::PortOut8(port, index);
  return pc::PortIn8(uint16_t(port + 1));
}

TEST(LoadAdapterFont, CopiesTheShapesAndLeavesTheAdapterInTextMode) {
  vesa_testing::PowerOnWith("default");
  vesa::LoadAdapterFont();
  for (int r = 0; r < 16; ++r) EXPECT_EQ(vesa::FontTable[' ' * 16 + r], 0) << r;
  int rowsOfA = 0;
  for (int r = 0; r < 16; ++r) rowsOfA += vesa::FontTable['A' * 16 + r] != 0;
  EXPECT_GE(rowsOfA, 6);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(vesa::FontTable[0xDB * 16 + r], 0xFF) << r;  // full block

  EXPECT_EQ(ReadRegister(0x3C4, 0x00), 0x03);
  EXPECT_EQ(ReadRegister(0x3C4, 0x02), 0x03);
  EXPECT_EQ(ReadRegister(0x3C4, 0x04), 0x03);
  EXPECT_EQ(ReadRegister(0x3CE, 0x04), 0x00);
  EXPECT_EQ(ReadRegister(0x3CE, 0x05), 0x10);
  EXPECT_EQ(ReadRegister(0x3CE, 0x06), 0x0E);
  EXPECT_TRUE(machine::InterruptsEnabled());
  EXPECT_TRUE(machine::Display().textMode);
}

class Text : public testing::Test {
 protected:
  void SetUp() override {
    StartMode(0x111);
    SetGlyph(1, {0x80});
    SetGlyph(2, {0, 0, 0, 0x01});
    SetGlyph(3, {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,
                 0x81, 0x81, 0x81});
    SetGlyph(4, {});
  }
};

TEST_F(Text, Bit7IsTheLeftmostPixel) {
  vesa::DrawChar(10, 20, 1, 31, 63, 31);
  EXPECT_EQ(Painted(0xFFFF), (std::set<Point>{{10, 20}}));
  vesa::DrawChar(30, 20, 2, 31, 63, 31);
  EXPECT_EQ(Painted(0xFFFF), (std::set<Point>{{10, 20}, {37, 23}}));
}

TEST_F(Text, CharactersAreEightPixelsApart) {
  vesa::DrawText(4, 2, rt::ShortString(std::string_view("\x03\x03", 2)), 31, 63, 31);
  std::set<Point> expected;
  for (uint16_t y = 2; y < 18; ++y) {
    for (uint16_t x : {4, 11, 12, 19}) expected.insert({x, y});
  }
  EXPECT_EQ(Painted(0xFFFF), expected);
}

TEST_F(Text, TheBlankChangesNothingUnlessOpaque) {
  for (uint16_t y = 0; y < 48; ++y) vesa::HorizontalLine(0, y, 63, 1, 1, 1);
  vesa::DrawChar(8, 8, 4, 31, 63, 31);
  EXPECT_EQ(Painted(0x0821).size(), 64u * 48u);
  vesa::DrawCharOpaque(8, 8, 4, 31, 63, 31, 2, 2, 2);
  std::set<Point> cell;
  for (uint16_t y = 8; y < 24; ++y) {
    for (uint16_t x = 8; x < 16; ++x) cell.insert({x, y});
  }
  EXPECT_EQ(Painted(0x1042), cell);
}

TEST_F(Text, OpaqueTextWritesTheWholeCellInTwoColours) {
  vesa::DrawTextOpaque(0, 0, rt::ShortString(std::string_view("\x01\x03", 2)), 31, 63, 31, 0, 0, 1);
  EXPECT_EQ(Painted(0xFFFF).size(), 1u + 32u);
  EXPECT_EQ(Painted(0x0001).size(), 2u * 128u - 33u);
}

TEST_F(Text, DrawingFollowsThePageOrigin) {
  vesa::PageOrigin = 1;
  vesa::DrawText(0, 0, rt::ShortString(std::string_view("\x01", 1)), 31, 63, 31);
  vesa::PageOrigin = 0;
  EXPECT_EQ(Painted(0xFFFF), (std::set<Point>{{0, 1}}));
}

TEST_F(Text, AnEmptyStringDrawsNothing) {
  const uint64_t moves = machine::WindowMoves();
  vesa::DrawText(0, 300, rt::ShortString(), 31, 63, 31);
  vesa::DrawTextOpaque(0, 300, rt::ShortString(), 31, 63, 31, 1, 1, 1);
  EXPECT_EQ(machine::WindowMoves(), moves);
}

}  // namespace
