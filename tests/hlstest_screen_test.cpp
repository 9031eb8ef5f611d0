// hlstest's screen, drawn in-process on a powered-on PC: title placement,
// the pointer read-out and the saturation column, the pixel the pointer
// leaves, and a held button ending the tracking at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hlstest/hlstest.h"
#include "mouse/mouse.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/hls.h"
#include "vesa/modes.h"

namespace {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

Rgb Pixel(uint16_t x, uint16_t y) {
  Rgb c;
  vesa::GetPixelRGB(x, y, c.r, c.g, c.b);
  return c;
}

Rgb Hls(uint8_t h, uint8_t l, uint8_t s) {
  return {vesa::HlsRed(h, l, s), vesa::HlsGreen(h, l, s), vesa::HlsBlue(h, l, s)};
}

// A fresh PC with a fixed seed, the driver started and one mode's screen
// drawn with the pointer set up, as the program has it before tracking.
void ShowMode(uint16_t mode, const std::string& adapter = "default") {
  machine::Settings settings;
  settings.adapter = adapter;
  settings.fixedSeed = true;
  settings.seed = 1234;
  testing_support::PowerOn(settings);
  vesa::InitDriver();
  pc::Randomize();
  hlstest::XText.Assign("");
  hlstest::YText.Assign("");
  hlstest::DrawModeScreen(mode);
  hlstest::StartPointer();
}

void PointAt(uint16_t x, uint16_t y) {
  mouse::MouseSetPos(x, y);
  hlstest::UpdatePointer();
}

TEST(HlsTestScreen, InstructionIsSixtySevenCharactersInCodePage437) {
  EXPECT_EQ(hlstest::Instruction.length, 67);
  EXPECT_EQ(static_cast<uint8_t>(hlstest::Instruction.chars[1]), 0x82);
  EXPECT_EQ(hlstest::Instruction.View().substr(2),
            "placez la souris pour afficher les couleurs, cliquez pour quitter");
}

struct TitleCase {
  uint16_t mode;
  uint16_t titleX;
};

class HlsTestTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(HlsTestTitle, IsCentredOnTheModesWidth) {
  ShowMode(GetParam().mode);
  uint16_t x = GetParam().titleX;
  // The opaque cells fill x .. x + 63 of rows 0..15; the background is
  // one colour (the glyphs' top row is blank), and nothing lies beside.
  Rgb background = Pixel(x, 0);
  ASSERT_NE(background, Rgb{}) << "this seed gives a black title background";
  EXPECT_EQ(Pixel(x + 63, 0), background);
  for (uint16_t y = 0; y < 16; ++y) {
    EXPECT_EQ(Pixel(x - 1, y), Rgb{}) << "row " << y;
    EXPECT_EQ(Pixel(x + 64, y), Rgb{}) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, HlsTestTitle,
                         testing::Values(TitleCase{0x111, 287}, TitleCase{0x113, 367},
                                         TitleCase{0x116, 479}, TitleCase{0x11A, 607}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, testing_support::ModeName(one.param.mode));
    });

TEST(HlsTestPointer, AtTheTopLeftReadsZeroAndTheColumnIsBlack) {
  ShowMode(0x111);
  PointAt(0, 0);  // kept inside the field: (1, 50)
  EXPECT_EQ(hlstest::PointerX, 1);
  EXPECT_EQ(hlstest::PointerY, 50);
  EXPECT_EQ(hlstest::XText.View(), "X = 0");
  EXPECT_EQ(hlstest::YText.View(), ", Y = 0");
  for (uint16_t y = 50; y <= 305; ++y) {
    for (uint16_t x = 300; x <= 320; ++x) ASSERT_EQ(Pixel(x, y), Rgb{}) << x << ", " << y;
  }
}

TEST(HlsTestPointer, AtTheBottomRightReads255And255) {
  ShowMode(0x111);
  PointAt(256, 305);
  EXPECT_EQ(hlstest::XText.View(), "X = 255");
  EXPECT_EQ(hlstest::YText.View(), ", Y = 255");
  // "X = 255" ends at x = 55, just before ", Y = 255" begins at 56.
  EXPECT_EQ(8 * hlstest::XText.length, 56);
}

TEST(HlsTestPointer, ColumnRunsFromGreyToCyanAtHue128Lightness128) {
  ShowMode(0x111);
  PointAt(129, 178);
  for (uint16_t x = 300; x <= 320; ++x) {
    EXPECT_EQ(Pixel(x, 50), (Rgb{16, 32, 16})) << x;
    EXPECT_EQ(Pixel(x, 305), (Rgb{0, 63, 31})) << x;
  }
  for (uint8_t s = 0; s < 255; s += 17) EXPECT_EQ(Pixel(310, 50 + s), Hls(128, 128, s));
  EXPECT_EQ(Pixel(299, 178), (Rgb{31, 63, 31}));  // the frame stays
}

class HlsTestLeave : public testing::TestWithParam<uint16_t> {};

TEST_P(HlsTestLeave, ThePixelThePointerLeavesGetsItsFieldColourBack) {
  ShowMode(GetParam());
  PointAt(129, 178);
  EXPECT_NE(Pixel(129, 178), Hls(128, 128, 255));  // the marker
  PointAt(10, 60);
  EXPECT_EQ(Pixel(129, 178), Hls(128, 128, 255));
  EXPECT_NE(Pixel(10, 60), Hls(9, 10, 255));
}

INSTANTIATE_TEST_SUITE_P(Depths, HlsTestLeave, testing::Values(0x110, 0x111, 0x112),
    [](const auto& one) {
      return testing_support::CaseName(one.index, testing_support::ModeName(uint16_t(one.param)));
    });

// Video memory of the first screen of the current mode.
std::vector<uint8_t> FirstScreen() {
  auto memory = machine::VideoMemory();
  size_t bytes = size_t{vesa::LineBytes} * (vesa::MaxY + 1u);
  return {memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(bytes)};
}

TEST(HlsTestPointer, MovingAwayAndBackLeavesTheScreenOfADirectVisit) {
  // The old texts are erased in black and the old marker repainted, so a
  // detour leaves nothing behind.
  ShowMode(0x111);
  PointAt(256, 305);
  PointAt(77, 100);
  std::vector<uint8_t> detour = FirstScreen();
  ShowMode(0x111);
  PointAt(77, 100);
  EXPECT_TRUE(FirstScreen() == detour);
}

TEST(HlsTestTracking, AButtonHeldWhileTheModeIsDrawnEndsTrackingAtOnce) {
  ShowMode(0x111);
  // A guard: tracking that did not end would be stopped after a second.
  machine::SetRetraceHook([] {
    if (machine::Retraces() > 60) throw machine::ProgramEnd{124};
  });
  machine::SetMouseButtons(1);
  bool ended = true;
  try {
    hlstest::TrackPointer();
  } catch (const machine::ProgramEnd&) {
    ended = false;
  }
  machine::SetRetraceHook(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(hlstest::XText.View(), "");  // no movement was drawn
}

}  // namespace
