// The DOS build's mathematics compiled natively: its sine and cosine
// (platform/dos/sincos.h, trig.h) and the x87 square root and rounding.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "platform/dos/trig.h"
#include "platform/dos/trig_arguments.h"
#include "platform/dos/x87math.h"

namespace {

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// Arguments beside the programs' own: signed zeros, tiny ones, multiples of
// pi/2 and pi/4 (where the reduction cancels most), and pseudo-random ones
// up to +-1,200.
std::vector<double> OtherArguments() {
  std::vector<double> args = {0.0, -0.0, 1e-300, -1e-20, 1e-8, 2e-8, 0.5, 1.0, 3.0, 100.0, -571.5};
  for (int k = -800; k <= 800; ++k) {
    args.push_back(k * (std::numbers::pi / 2));
    args.push_back(k * (std::numbers::pi / 4));
  }
  uint64_t state = 1;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    args.push_back((double(state >> 11) * 0x1p-53 - 0.5) * 2400);
  }
  return args;
}

TEST(DosTrig, SineAndCosineAreCorrectlyRounded) {
  auto check = [](double a) {
    ASSERT_EQ(Bits(trig::Sin(a)), Bits(double(sinq(a)))) << "sin " << a;
    ASSERT_EQ(Bits(trig::Cos(a)), Bits(double(cosq(a)))) << "cos " << a;
  };
  trig::ForEachArgument(check);
  for (double a : OtherArguments()) check(a);
}

// The build's table makes the DOS build's functions give the host
// library's bits for every argument the programs use.
TEST(DosTrig, LibraryFunctionsGiveTheHostLibrarysBitsForTheProgramsArguments) {
  trig::ForEachArgument([](double a) {
    ASSERT_EQ(Bits(trig::LibrarySin(a)), Bits(std::sin(a))) << "sin " << a;
    ASSERT_EQ(Bits(trig::LibraryCos(a)), Bits(std::cos(a))) << "cos " << a;
  });
  // Elsewhere they are sincos.h's own.
  for (double a : {0.25, 2.0, -7.0, 1000.0}) {
    EXPECT_EQ(Bits(trig::LibrarySin(a)), Bits(trig::Sin(a)));
    EXPECT_EQ(Bits(trig::LibraryCos(a)), Bits(trig::Cos(a)));
  }
}

TEST(DosTrig, NanAndInfinitiesGiveNan) {
  for (double a : {NAN, INFINITY, -INFINITY}) {
    EXPECT_TRUE(std::isnan(trig::Sin(a)));
    EXPECT_TRUE(std::isnan(trig::Cos(a)));
  }
}

#if defined(__x86_64__) || defined(__i386__)
// fsqrt at 53-bit precision and frndint give what the host library gives.
TEST(DosX87, SquareRootAndNearbyIntAtFiftyThreeBitPrecision) {
  uint16_t saved = 0;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  const uint16_t control = 0x027F;
  __asm__ volatile("fldcw %0" : : "m"(control));
  const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, 2.0, 3.0,
                           1e15 + 0.5, 4503599627370495.5, -4503599627370497.0, 1e300, 7.0 / 3.0,
                           123456.789, 1e-310};
  for (double v : values) {
    EXPECT_EQ(Bits(x87::NearbyInt(v)), Bits(std::nearbyint(v))) << v;
    EXPECT_EQ(Bits(x87::Sqrt(std::fabs(v))), Bits(std::sqrt(std::fabs(v)))) << v;
  }
  uint64_t state = 7;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    double v;
    const uint64_t bits = (state >> 2) & 0x7FEFFFFFFFFFFFFFull;  // positive finite
    std::memcpy(&v, &bits, 8);
    ASSERT_EQ(Bits(x87::Sqrt(v)), Bits(std::sqrt(v))) << v;
  }
  __asm__ volatile("fldcw %0" : : "m"(saved));
}
#endif

}  // namespace
