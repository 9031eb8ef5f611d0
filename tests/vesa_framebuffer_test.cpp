// The banked frame buffer: pixel formats, addressing and bank switches,
// pixels over a bank end, and the display controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "platform/pc.h"
#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"

namespace {

using vesa_testing::At;
using vesa_testing::Byte;
using vesa_testing::StartMode;
using vesa_testing::Word;

// ------------------------------------------------------------ formats

struct FormatCase {
  std::string adapter;
  uint16_t mode;
  uint16_t r, g, b;
  std::vector<uint8_t> stored;  // the bytes written
  uint8_t pixelBytes;
};

class PixelFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormat, PacksTheColourAndLeavesTheOtherBytesAlone) {
  const FormatCase& c = GetParam();
  StartMode(c.mode, c.adapter);
  ASSERT_EQ(vesa::PixelBytes, c.pixelBytes);
  const uint32_t at = At(5, 7);
  for (uint32_t i = 0; i < 8; ++i) machine::VideoMemory()[at + i] = 0xEE;
  vesa::PutPixelRGB(5, 7, c.r, c.g, c.b);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint8_t expected = i < c.stored.size() ? c.stored[i] : 0xEE;
    EXPECT_EQ(Byte(at + i), expected) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PixelFormat,
    testing::Values(FormatCase{"default", 0x111, 31, 63, 31, {0xFF, 0xFF}, 2},
                    FormatCase{"default", 0x111, 1, 0, 0, {0x00, 0x08}, 2},
                    FormatCase{"default", 0x111, 0, 1, 0, {0x20, 0x00}, 2},
                    FormatCase{"default", 0x111, 255, 255, 255, {0xFF, 0xFF}, 2},
                    FormatCase{"default", 0x111, 128, 128, 128, {0x00, 0x00}, 2},
                    FormatCase{"default", 0x110, 31, 31, 31, {0xFF, 0x7F}, 2},
                    FormatCase{"default", 0x110, 32, 0, 0, {0x00, 0x80}, 2},
                    FormatCase{"default", 0x112, 0x10, 0x20, 0x30, {0x10, 0x20, 0x30}, 3},
                    FormatCase{"truecolour32", 0x112, 0x10, 0x20, 0x30, {0x30, 0x20, 0x10}, 4},
                    FormatCase{"default", 0x101, 0x1234, 5, 6, {0x34}, 1}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.adapter + " " + testing_support::ModeName(one.param.mode));
    });

struct ReadCase {
  std::string adapter;
  uint16_t mode;
  std::vector<uint8_t> stored;
  uint8_t r, g, b;  // read back; 0xAA = left as it was
};

class PixelReadBack : public testing::TestWithParam<ReadCase> {};

TEST_P(PixelReadBack, TakesTheStoredBytesApart) {
  const ReadCase& c = GetParam();
  StartMode(c.mode, c.adapter);
  for (size_t i = 0; i < c.stored.size(); ++i) machine::VideoMemory()[At(9, 3) + i] = c.stored[i];
  uint8_t r = 0xAA, g = 0xAA, b = 0xAA;
  vesa::GetPixelRGB(9, 3, r, g, b);
  EXPECT_EQ(r, c.r);
  EXPECT_EQ(g, c.g);
  EXPECT_EQ(b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PixelReadBack,
    testing::Values(ReadCase{"default", 0x111, {0xFF, 0xFF}, 31, 63, 31},
                    ReadCase{"default", 0x111, {0x41, 0x08}, 1, 2, 1},
                    ReadCase{"default", 0x110, {0x00, 0x80}, 32, 0, 0},
                    ReadCase{"default", 0x110, {0xFF, 0x7F}, 31, 31, 31},
                    ReadCase{"default", 0x112, {0x10, 0x20, 0x30}, 0x10, 0x20, 0x30},
                    ReadCase{"truecolour32", 0x112, {0x30, 0x20, 0x10, 0x99}, 0x10, 0x20, 0x30},
                    ReadCase{"default", 0x101, {0x77}, 0x77, 0xAA, 0xAA}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.adapter + " " + testing_support::ModeName(one.param.mode));
    });

TEST(PutRawPixel, StoresTheWordInThePixelsFirstTwoBytesAtEveryDepth) {
  StartMode(0x112, "truecolour32");
  machine::VideoMemory()[At(2, 2) + 2] = 0x55;
  vesa::PutRawPixel(2, 2, 0xBEEF);
  EXPECT_EQ(Word(At(2, 2)), 0xBEEF);
  EXPECT_EQ(Byte(At(2, 2) + 2), 0x55);
}

// ------------------------------------------------------ address and banks

TEST(Addressing, PixelsAroundTheFirstBankEnd) {
  StartMode(0x111);
  struct {
    uint16_t x, y;
    uint16_t bank, offset;
  } const cases[] = {{127, 51, 0, 65534}, {128, 51, 1, 0}, {0, 52, 1, 1024}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(vesa::AddressPixel(c.x, c.y), c.offset) << c.x << "," << c.y;
    EXPECT_EQ(vesa::CurrentBank, c.bank);
    EXPECT_EQ(vesa_testing::ShownBank(), c.bank);
    vesa::PutRawPixel(c.x, c.y, uint16_t(0x1000 + c.x));
    EXPECT_EQ(Word(c.bank * 65536u + c.offset), 0x1000 + c.x);
  }
}

TEST(Addressing, MovesTheWindowOnlyWhenTheBankChanges) {
  StartMode(0x111);
  const uint64_t before = machine::WindowMoves();
  vesa::PutPixelRGB(0, 0, 1, 1, 1);
  vesa::PutPixelRGB(1, 0, 1, 1, 1);
  EXPECT_EQ(machine::WindowMoves() - before, 0u);  // bank 0 was selected by SetMode
  vesa::PutPixelRGB(0, 100, 1, 1, 1);                // bank 1
  vesa::PutRawPixel(1, 100, 7);
  uint8_t r, g, b;
  vesa::GetPixelRGB(2, 100, r, g, b);
  EXPECT_EQ(machine::WindowMoves() - before, 1u);
  vesa::PutPixelRGB(3, 0, 1, 1, 1);  // back to bank 0
  vesa::PutPixelRGB(4, 0, 1, 1, 1);
  EXPECT_EQ(machine::WindowMoves() - before, 2u);
  EXPECT_EQ(machine::WindowInterruptCalls(), 0u);  // all through the far entry
}

TEST(Addressing, PageOriginAndCoordinatesWrapIn16Bits) {
  StartMode(0x111);
  vesa::PageOrigin = 0xFFFF;
  vesa::PutRawPixel(3, 1, 0x1234);  // line (1 + 65535) mod 65536 = 0
  EXPECT_EQ(Word(At(3, 0)), 0x1234);
  vesa::PageOrigin = 0;
  vesa::PutRawPixel(32768 + 4, 0, 0x4321);  // x * 2 mod 65536 = 8
  EXPECT_EQ(Word(8), 0x4321);
}

// ------------------------------------------------------------ runs

// A run of words through PutRawRun against the same words through
// PutRawPixel one by one, from the same screen and bank: the same bytes,
// the same number of window calls, the same bank at the end. Where
// DirectRun offers the window, storing there is the same again, without
// a window call.
struct RunCase {
  const char* name;
  uint16_t mode;
  uint16_t lineBytes;  // 0: the mode's
  uint16_t x, y;
  int step;
  unsigned count;
  uint16_t startBank;
  bool direct;  // DirectRun offers the window
  // DirectRun selecting the run's bank offers it: the run lies wholly in
  // one other bank (else it is offered exactly when `direct`).
  bool afterSelecting = false;
};

class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, WritesWhatPutRawPixelWritesWithTheSameWindowCalls) {
  const RunCase& c = GetParam();
  std::vector<uint16_t> values(c.count);
  for (unsigned i = 0; i < c.count; ++i) values[i] = uint16_t(0x1357 + 0x0F1F * i);
  struct Outcome {
    std::vector<uint8_t> memory;
    uint64_t moves;
    uint16_t bank;
  };
  const auto draw = [&](int how) {
    StartMode(c.mode);
    if (c.lineBytes != 0) vesa::LineBytes = c.lineBytes;
    auto memory = machine::VideoMemory();
    for (size_t i = 0; i < 4u << 16; ++i) memory[i] = uint8_t(i * 7 + 3);
    vesa::SelectBank(c.startBank);
    const uint64_t before = machine::WindowMoves();
    if (how == 0) {
      for (unsigned i = 0; i < c.count; ++i) vesa::PutRawPixel(uint16_t(c.x + int(i) * c.step), c.y, values[i]);
    } else if (how == 1) {
      vesa::PutRawRun(c.x, c.y, c.step, values.data(), c.count);
    } else {
      uint8_t* to = vesa::DirectRun(c.x, c.y, c.step, c.count, how == 3);
      EXPECT_EQ(to != nullptr, c.direct || (how == 3 && c.afterSelecting));
      for (unsigned i = 0; to != nullptr && i < c.count; ++i) {
        to[2 * c.step * int(i)] = uint8_t(values[i]);
        to[2 * c.step * int(i) + 1] = uint8_t(values[i] >> 8);
      }
    }
    return Outcome{std::vector<uint8_t>(memory.begin(), memory.begin() + (4u << 16)),
                   machine::WindowMoves() - before, vesa::CurrentBank};
  };
  const Outcome single = draw(0);
  const Outcome run = draw(1);
  EXPECT_EQ(run.moves, single.moves);
  EXPECT_EQ(run.bank, single.bank);
  EXPECT_TRUE(run.memory == single.memory);
  const Outcome direct = draw(2);
  if (c.direct) {
    EXPECT_EQ(direct.moves, 0u);
    EXPECT_EQ(single.moves, 0u);
    EXPECT_TRUE(direct.memory == single.memory);
  }
  // Selecting the bank first: the same bytes, window calls and bank as
  // pixel by pixel.
  const Outcome selected = draw(3);
  if (c.direct || c.afterSelecting) {
    EXPECT_EQ(selected.moves, single.moves);
    EXPECT_EQ(selected.bank, single.bank);
    EXPECT_TRUE(selected.memory == single.memory);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Run,
    testing::Values(
        // 3120-byte lines: line 21 runs from 65520 over the end of bank 0.
        RunCase{"inside_bank_0", 0x111, 3120, 10, 3, 1, 40, 0, true},
        RunCase{"forward_over_the_bank_end", 0x111, 3120, 0, 21, 1, 30, 0, false},
        RunCase{"backward_over_the_bank_start", 0x111, 3120, 20, 21, -1, 21, 1, false},
        RunCase{"from_another_bank", 0x111, 3120, 100, 40, 1, 20, 0, false, true},
        RunCase{"backward_from_another_bank", 0x111, 3120, 60, 40, -1, 50, 0, false, true},
        RunCase{"backward_inside_bank_1", 0x111, 3120, 60, 40, -1, 50, 1, true},
        RunCase{"ending_at_ffffh", 0x111, 3120, 0, 21, 1, 8, 0, true},
        RunCase{"ending_at_ffffh_from_bank_1", 0x111, 3120, 0, 21, 1, 8, 1, false, true},
        // 1281-byte lines: (102, 51) lies at FFFFh, across the bank end.
        RunCase{"forward_across_a_straddle", 0x111, 1281, 95, 51, 1, 16, 0, false},
        RunCase{"backward_across_a_straddle", 0x111, 1281, 110, 51, -1, 16, 1, false},
        RunCase{"up_to_the_straddle", 0x111, 1281, 95, 51, 1, 7, 0, true},
        // x * 2 wraps at column 32768, and columns wrap at 0.
        RunCase{"over_column_32768", 0x111, 0, 32764, 0, 1, 8, 0, false},
        RunCase{"backward_over_column_0", 0x111, 0, 3, 0, -1, 8, 0, false},
        // 3-byte pixels: no direct runs, the words go pixel by pixel.
        RunCase{"three_byte_pixels", 0x112, 0, 21830, 0, 1, 12, 0, false}),
    [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------- over a bank end

TEST(Straddle, A24BitPixelOverTheBankEndIsWhole) {
  StartMode(0x112, testing_support::VbeCapture("qemu-stdvga-16mb.bin"));
  ASSERT_EQ(vesa::LineBytes, 1920);
  ASSERT_EQ(At(85, 34), 65535u);
  vesa::PutPixelRGB(85, 34, 0x11, 0x22, 0x33);
  EXPECT_EQ(Byte(65535), 0x11);
  EXPECT_EQ(Byte(65536), 0x22);
  EXPECT_EQ(Byte(65537), 0x33);
  EXPECT_EQ(Byte(0), 0);  // not wrapped into the start of bank 0
  EXPECT_EQ(vesa::CurrentBank, 1);
  EXPECT_EQ(vesa_testing::ShownBank(), 1u);

  uint8_t r = 0, g = 0, b = 0;
  vesa::GetPixelRGB(85, 34, r, g, b);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);
  EXPECT_EQ(vesa::CurrentBank, 1);

  const uint64_t before = machine::WindowMoves();
  vesa::PutPixelRGB(86, 34, 1, 2, 3);  // next pixel: already in bank 1
  EXPECT_EQ(machine::WindowMoves(), before);
  EXPECT_EQ(Byte(65538), 1);
}

TEST(Straddle, AWordOverTheBankEndOfAnOddLine) {
  StartMode(0x111);
  vesa::LineBytes = 1281;
  ASSERT_EQ(At(102, 51), 65535u);
  vesa::PutRawPixel(102, 51, 0xABCD);
  EXPECT_EQ(Byte(65535), 0xCD);
  EXPECT_EQ(Byte(65536), 0xAB);
  EXPECT_EQ(vesa::CurrentBank, 1);
  vesa::XorRawPixel(102, 51, 0xFFFF);
  EXPECT_EQ(Byte(65535), 0x32);
  EXPECT_EQ(Byte(65536), 0x54);
  EXPECT_EQ(vesa::CurrentBank, vesa_testing::ShownBank());
}

// ------------------------------------------------------------ XorRawPixel

struct XorCase {
  std::string adapter;
  uint16_t mode;
  uint16_t x, y;
};

class XorTwice : public testing::TestWithParam<XorCase> {};

TEST_P(XorTwice, RestoresTheScreen) {
  const XorCase& c = GetParam();
  StartMode(c.mode, c.adapter);
  const uint32_t at = At(c.x, c.y);
  for (uint32_t i = 0; i < 8; ++i) machine::VideoMemory()[at - 2 + i] = uint8_t(0x31 * (i + 1));
  const std::vector<uint8_t> before(machine::VideoMemory().begin() + at - 2,
                                    machine::VideoMemory().begin() + at + 6);
  vesa::XorRawPixel(c.x, c.y, 0xF00F);
  EXPECT_EQ(Byte(at), before[2] ^ 0x0F);
  EXPECT_EQ(Byte(at + 1), before[3] ^ 0xF0);
  EXPECT_EQ(Byte(at + 2), before[4]);  // the rest of the pixel is not touched
  vesa::XorRawPixel(c.x, c.y, 0xF00F);
  const std::vector<uint8_t> after(machine::VideoMemory().begin() + at - 2,
                                   machine::VideoMemory().begin() + at + 6);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Depths, XorTwice,
                         testing::Values(XorCase{"default", 0x101, 10, 10},
                                         XorCase{"default", 0x110, 10, 10},
                                         XorCase{"default", 0x111, 10, 60},
                                         XorCase{"default", 0x112, 10, 10},
                                         XorCase{"default", 0x112, 85, 34},  // over the bank end
                                         XorCase{"truecolour32", 0x112, 10, 10}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.adapter + " " + testing_support::ModeName(one.param.mode));
    });

// ------------------------------------------------------- display controls

TEST(ScanLine, WideningTo1560PixelsSetsLineBytesAndMaxX) {
  StartMode(0x111);
  EXPECT_EQ(vesa::SetScanLineLength(1560), 1560);
  EXPECT_EQ(vesa::LineBytes, 3120);
  EXPECT_EQ(vesa::MaxX, 1559);
  EXPECT_EQ(vesa::XRes, 640);
  EXPECT_EQ(vesa::MaxY, 479);
  EXPECT_EQ(machine::Display().lineBytes, 3120u);
  vesa::PutRawPixel(0, 1, 0x1111);
  EXPECT_EQ(Word(3120), 0x1111);
}

TEST(DisplayStart, IsStoredAndHandedToTheAdapter) {
  StartMode(0x111);
  vesa::SetDisplayStart(12, 34);
  EXPECT_EQ(vesa::DisplayX, 12);
  EXPECT_EQ(vesa::DisplayY, 34);
  EXPECT_EQ(machine::Display().startX, 12u);
  EXPECT_EQ(machine::Display().startY, 34u);
}

TEST(Pages, AreMaxYPlusOneLinesHigh) {
  StartMode(0x111);
  vesa::ShowPage(1);
  EXPECT_EQ(machine::Display().startY, 480u);
  EXPECT_EQ(vesa::DisplayY, 480);
  vesa::DrawPage(1);
  EXPECT_EQ(vesa::PageOrigin, 480);
  vesa::PutRawPixel(0, 0, 0x2222);
  EXPECT_EQ(Word(480 * 1280), 0x2222);
  vesa::DrawPage(0);
  EXPECT_EQ(vesa::PageOrigin, 0);
  vesa::ShowPage(0);
  EXPECT_EQ(machine::Display().startY, 0u);
}

uint64_t FrameStart(uint64_t frame) { return frame * 1000000 / machine::kRetracesPerSecond; }

TEST(WaitRetrace, ReturnsAtTheStartOfARetrace) {
  StartMode(0x111);
  vesa::WaitRetrace();
  const uint64_t frame = machine::Retraces();
  EXPECT_GE(machine::Now(), FrameStart(frame));
  EXPECT_LE(machine::Now() - FrameStart(frame), 2u);
  // Called during that retrace: waits for its end and the next one.
  EXPECT_NE(pc::PortIn8(0x3DA) & 8, 0);
  vesa::WaitRetrace();
  EXPECT_EQ(machine::Retraces(), frame + 1);
  EXPECT_LE(machine::Now() - FrameStart(frame + 1), 2u);
}

TEST(ReadDacBlock, ReadsThreeSixBitValuesPerRegister) {
  StartMode(0x101);
  uint8_t buffer[3 * 16 + 1];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  vesa::ReadDacBlock(0, 16, buffer);
  for (int i = 0; i < 3 * 16; ++i) EXPECT_LE(buffer[i], 63);
  EXPECT_EQ(buffer[0] + buffer[1] + buffer[2], 0);  // register 0 is black
  EXPECT_EQ(buffer[3 * 15], 63);                     // register 15 is white
  EXPECT_EQ(buffer[3 * 16], 0xEE);
}

}  // namespace
