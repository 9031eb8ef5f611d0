// The HLS colour model against worked values, per field width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/hls.h"

namespace {

// Checks the three functions that turn hue, lightness and saturation into red, green and blue
// components, whose range follows the global ModeBits. A table of worked values comes first, then
// sweeps for black, grey and the field limits, and last a comparison of every input with a
// floating-point model. The model picks a base for the hue, shades it by lightness, blends it
// towards grey and scales it to the field. ModeBits outlives a test, so each test sets it before
// its calls.
struct HlsCase {
  uint8_t modeBits;
  uint8_t h, l, s;
  uint8_t r, g, b;
};

class Hls : public testing::TestWithParam<HlsCase> {};

TEST_P(Hls, GivesTheWorkedValue) {
  const HlsCase& c = GetParam();
  vesa::ModeBits = c.modeBits;
  EXPECT_EQ(vesa::HlsRed(c.h, c.l, c.s), c.r);
  EXPECT_EQ(vesa::HlsGreen(c.h, c.l, c.s), c.g);
  EXPECT_EQ(vesa::HlsBlue(c.h, c.l, c.s), c.b);
}

// The row 100, 200, 50 traced for red: the base is 0, lightness adds 72/128 of 255, which is 143,
// and saturation moves that 205/255 of the way to 200, giving 189. In 16 bits 189 / 255 * 31
// rounds to 23. With 8 bits the components keep the 0 to 255 range.
INSTANTIATE_TEST_SUITE_P(
    Values, Hls,
    testing::Values(HlsCase{24, 0, 128, 255, 255, 0, 0}, HlsCase{16, 0, 128, 255, 31, 0, 0},
                    HlsCase{24, 0, 255, 255, 255, 253, 253},
                    HlsCase{24, 0, 128, 0, 128, 128, 128}, HlsCase{16, 0, 128, 0, 16, 32, 16},
                    HlsCase{15, 0, 128, 0, 16, 16, 16},
                    HlsCase{24, 128, 64, 255, 0, 127, 127},   // -127.5 rounds to -128
                    HlsCase{24, 0, 192, 255, 255, 128, 128},  // 127.5 rounds to 128
                    HlsCase{24, 43, 128, 255, 255, 255, 0}, HlsCase{24, 44, 128, 255, 250, 255, 0},
                    HlsCase{24, 84, 128, 255, 6, 255, 0}, HlsCase{24, 85, 128, 255, 0, 255, 0},
                    HlsCase{24, 1, 128, 255, 255, 6, 0}, HlsCase{24, 21, 128, 255, 255, 128, 0},
                    HlsCase{24, 41, 128, 255, 255, 250, 0},
                    HlsCase{24, 170, 192, 128, 160, 160, 224},
                    HlsCase{24, 100, 200, 50, 189, 211, 197},
                    HlsCase{16, 100, 200, 50, 23, 52, 24},
                    HlsCase{8, 100, 200, 50, 189, 211, 197},
                    HlsCase{24, 255, 128, 255, 255, 0, 0}, HlsCase{24, 212, 128, 255, 255, 0, 255},
                    HlsCase{24, 127, 128, 255, 0, 255, 255}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, std::to_string(one.param.modeBits) + "bits h" + std::to_string(one.param.h) + " l" + std::to_string(one.param.l) + " s" + std::to_string(one.param.s));
    });

TEST(Hls, BlackForLightnessZeroAndGreyForSaturationZero) {
  for (uint8_t bits : {8, 15, 16, 24, 32}) {
    vesa::ModeBits = bits;
    for (int h = 0; h < 256; h += 5) {
      for (int s = 0; s < 256; s += 15) {
        EXPECT_EQ(vesa::HlsRed(uint8_t(h), 0, uint8_t(s)), 0);
        EXPECT_EQ(vesa::HlsGreen(uint8_t(h), 0, uint8_t(s)), 0);
        EXPECT_EQ(vesa::HlsBlue(uint8_t(h), 0, uint8_t(s)), 0);
      }
    }
  }
  // At saturation 0 the blend goes all the way to the lightness, whatever the hue. The full 0 to
  // 255 range returns it unscaled, hence 24 bits here.
  vesa::ModeBits = 24;
  for (int h = 0; h < 256; ++h) {
    for (int l = 0; l < 256; l += 17) {
      EXPECT_EQ(vesa::HlsRed(uint8_t(h), uint8_t(l), 0), l);
      EXPECT_EQ(vesa::HlsGreen(uint8_t(h), uint8_t(l), 0), l);
      EXPECT_EQ(vesa::HlsBlue(uint8_t(h), uint8_t(l), 0), l);
    }
  }
}

TEST(Hls, StaysWithinTheFieldWidth) {
  // A ModeBits of 0 is expected to give the full 0 to 255 range, as 24 does.
  struct {
    uint8_t bits, red, green, blue;
  } const widths[] = {{15, 31, 31, 31}, {16, 31, 63, 31}, {0, 255, 255, 255}};
  for (const auto& w : widths) {
    vesa::ModeBits = w.bits;
    uint8_t top[3] = {0, 0, 0};
    for (int h = 0; h < 256; h += 3) {
      for (int l = 0; l < 256; l += 7) {
        // Saturation 255 leaves out the blend towards grey, so the components reach their
        // extremes.
        top[0] = std::max(top[0], vesa::HlsRed(uint8_t(h), uint8_t(l), 255));
        top[1] = std::max(top[1], vesa::HlsGreen(uint8_t(h), uint8_t(l), 255));
        top[2] = std::max(top[2], vesa::HlsBlue(uint8_t(h), uint8_t(l), 255));
      }
    }
    EXPECT_LE(top[0], w.red);
    EXPECT_LE(top[1], w.green);
    EXPECT_LE(top[2], w.blue);
    EXPECT_GE(top[1], w.green - 1);  // the field is used to (nearly) its top
  }
}

// The model in doubles, each step rounded with nearbyint (to nearest,
// halves to even), as it is written down: the integer evaluation must give
// the same component for every hue, lightness and saturation.
namespace model {

int Round(double value) { return int(std::nearbyint(value)); }
// Ramp(1) is 6, Ramp(21) is 128 and Ramp(41) is 250. Base keeps n within 1 to 41, since Ramp(42)
// would be 256 and no longer fit a byte.
int Ramp(int n) { return Round(n / 42.0 * 256.0); }

int Base(int channel, int h) {
  switch (channel) {
    case 0:
      return h <= 43 ? 255 : h <= 84 ? Ramp(85 - h) : h <= 170 ? 0 : h <= 211 ? Ramp(h - 170) : 255;
    case 1:
      return h == 0 ? 0 : h <= 41 ? Ramp(h) : h <= 128 ? 255 : h <= 169 ? Ramp(170 - h) : 0;
    default:
      return h <= 85 ? 0 : h <= 126 ? Ramp(h - 85) : h <= 213 ? 255 : h <= 254 ? Ramp(255 - h) : 0;
  }
}

// Lightness 128 keeps the base; above it the base moves towards 255, below it towards 0. Base 255
// at lightness 64 changes by -127.5, rounded to -128, and becomes 127. The second step moves that
// towards the lightness as saturation falls. Each step rounds on its own, so merging them could
// change a component.
int Shade(int c0, int l, int s) {
  const int c1 = l > 128 ? c0 + Round((l - 128) / 128.0 * (255 - c0)) : c0 + Round((l - 128) / 128.0 * c0);
  return c1 + Round((l - c1) * (255 - s) / 255.0);
}

int ToField(int c2, int fieldMax) { return Round(c2 / 255.0 * fieldMax); }

}  // namespace model

TEST(Hls, EveryInputGivesTheModelsValueInEveryWidth) {
  using Channel = uint8_t (*)(uint8_t, uint8_t, uint8_t);
  const Channel channels[3] = {vesa::HlsRed, vesa::HlsGreen, vesa::HlsBlue};
  int wrong = 0;
  for (int h = 0; h < 256; ++h) {
    for (int l = 0; l < 256; ++l) {
      for (int s = 0; s < 256; ++s) {
        for (int c = 0; c < 3; ++c) {
          // The shade does not depend on the field width, so one value serves all three checks;
          // only the last scaling differs.
          const int c2 = model::Shade(model::Base(c, h), l, s);
          vesa::ModeBits = 24;
          const int full = channels[c](uint8_t(h), uint8_t(l), uint8_t(s));
          vesa::ModeBits = 16;
          const int sixteen = channels[c](uint8_t(h), uint8_t(l), uint8_t(s));
          vesa::ModeBits = 15;
          const int fifteen = channels[c](uint8_t(h), uint8_t(l), uint8_t(s));
          if (full != uint8_t(c2) || sixteen != model::ToField(c2, c == 1 ? 63 : 31) ||
              fifteen != model::ToField(c2, 31)) {
            // Counts each mismatch but prints five at most, as some 50 million components are
            // compared.
            if (++wrong <= 5) {
              ADD_FAILURE() << "channel " << c << " h " << h << " l " << l << " s " << s << ": model " << c2
                            << ", got " << full << " / " << sixteen << " / " << fifteen;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
