// Sine and cosine of the DOS build, in double arithmetic only, so that
// they give the same bits on a real x87 at 53-bit precision, in DOSBox's
// FPU and in the native build's SSE code (this header is also compiled
// natively: by the build's table generator and by a test).
//
// The argument is reduced by k * pi/2 with pi/2 in three parts (Cody and
// Waite), the remainder kept as a double-double, and the Taylor series
// summed in double-double: the result is the correctly rounded sine or
// cosine but within about 2^-100 of a rounding midpoint. The host's C
// library is not always correctly rounded; where it rounds the other way
// for an argument the programs use, a table made at build time from the
// host's library gives its value (tools/sincostable.cpp, docs/dos.md).
#pragma once

#include <cstdint>
#include <cstring>

namespace trig {

struct DD {
  double hi, lo;
};

// a + b exactly, as hi + lo.
inline DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

inline DD QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split into two halves of 26 bits.
inline void Split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}

// a * b exactly, as hi + lo (Dekker), without a fused multiply-add.
inline DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, e};
}

inline DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = QuickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return QuickTwoSum(s.hi, s.lo);
}

inline DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return QuickTwoSum(p.hi, p.lo);
}

inline DD Neg(DD a) { return {-a.hi, -a.lo}; }

// pi/2 = kPio2A + kPio2B + kPio2C; A and B have 33 significant bits, so
// k * A and k * B are exact for |k| < 2^20.
constexpr double kPio2A = 1.5707963267341256e+00;   // 0x3FF921FB54400000
constexpr double kPio2B = 6.077100506303966e-11;   // 0x3DD0B4611A600000
constexpr double kPio2C = 2.0222662487959506e-21;   // 0x3BA3198A2E037073
constexpr double kTwoOverPi = 6.3661977236758138e-01;

// Series of sin(r) / r - 1 and cos(r) - 1 in r^2 for |r| <= pi/4: the
// coefficients (-1)^n / (2n+1)! and (-1)^n / (2n)! as double-doubles.
constexpr int kTerms = 13;
constexpr DD kSinCoefficients[kTerms] = {
    {-0.16666666666666666, -9.25185853854297e-18},
    {0.008333333333333333, 1.1564823173178714e-19},
    {-0.0001984126984126984, -1.7209558293420705e-22},
    {2.7557319223985893e-06, -1.858393274046472e-22},
    {-2.505210838544172e-08, 1.448814070935912e-24},
    {1.6059043836821613e-10, 1.2585294588752098e-26},
    {-7.647163731819816e-13, -7.03872877733453e-30},
    {2.8114572543455206e-15, 1.6508842730861433e-31},
    {-8.22063524662433e-18, -2.2141894119604265e-34},
    {1.9572941063391263e-20, -1.3643503830087908e-36},
    {-3.868170170630684e-23, 8.843177655482344e-40},
    {6.446950284384474e-26, -1.9330404233703465e-42},
    {-9.183689863795546e-29, -1.4303150396787322e-45},
};
constexpr DD kCosCoefficients[kTerms] = {
    {-0.5, 0.0},
    {0.041666666666666664, 2.3129646346357427e-18},
    {-0.001388888888888889, 5.300543954373577e-20},
    {2.48015873015873e-05, 2.1511947866775882e-23},
    {-2.755731922398589e-07, -2.3767714622250297e-23},
    {2.08767569878681e-09, -1.20734505911326e-25},
    {-1.1470745597729725e-11, -2.0655512752830745e-28},
    {4.779477332387385e-14, 4.399205485834081e-31},
    {-1.5619206968586225e-16, -1.1910679660273754e-32},
    {4.110317623312165e-19, 1.4412973378659527e-36},
    {-8.896791392450574e-22, 7.911402614872376e-38},
    {1.6117375710961184e-24, -3.6846573564509766e-41},
    {-2.4795962632247976e-27, 1.2953730964765229e-43},
};

// Nearest integer of a double below 2^52 in size, halves away from zero
// (the quadrant only needs to be near).
inline double RoundNear(double v) {
  const double big = 4503599627370496.0;  // 2^52
  if (v >= 0) return (v + big) - big;
  return -((-v + big) - big);
}

// x = k * pi/2 + r, r as a double-double, for |x| up to about 2^19.
inline int Reduce(double x, DD& r) {
  const double k = RoundNear(x * kTwoOverPi);
  if (k == 0) {
    r = {x, 0.0};
    return 0;
  }
  const double a = x - k * kPio2A;  // exact
  DD s = TwoSum(a, -(k * kPio2B));  // k * B exact
  DD c = TwoProd(k, kPio2C);
  r = Add(s, Neg(c));
  const auto quadrant = int64_t(k);
  return int(quadrant & 3);
}

// sin(r) and cos(r) for |r| <= pi/4 (a little more is fine).
inline DD SinSmall(DD r) {
  const DD r2 = Mul(r, r);
  DD sum = kSinCoefficients[kTerms - 1];
  for (int i = kTerms - 2; i >= 0; --i) sum = Add(Mul(sum, r2), kSinCoefficients[i]);
  return Add(r, Mul(Mul(sum, r2), r));
}

inline DD CosSmall(DD r) {
  const DD r2 = Mul(r, r);
  DD sum = kCosCoefficients[kTerms - 1];
  for (int i = kTerms - 2; i >= 0; --i) sum = Add(Mul(sum, r2), kCosCoefficients[i]);
  return Add({1.0, 0.0}, Mul(sum, r2));
}

// Arguments beyond this size are not reduced accurately; the programs
// never come near (their largest is 32,768 degrees, about 572).
constexpr double kLargest = 65536.0;

inline double Sin(double x) {
  if (!(x > -kLargest && x < kLargest)) return x - x;  // NaN for NaN and infinities
  if (x > -1e-8 && x < 1e-8) return x;               // sin x = x to the last bit
  DD r;
  switch (Reduce(x, r)) {
    case 0: return SinSmall(r).hi;
    case 1: return CosSmall(r).hi;
    case 2: return -SinSmall(r).hi;
    default: return -CosSmall(r).hi;
  }
}

inline double Cos(double x) {
  if (!(x > -kLargest && x < kLargest)) return x - x;
  if (x > -1e-8 && x < 1e-8) return 1.0;
  DD r;
  switch (Reduce(x, r)) {
    case 0: return CosSmall(r).hi;
    case 1: return -SinSmall(r).hi;
    case 2: return -CosSmall(r).hi;
    default: return SinSmall(r).hi;
  }
}

}  // namespace trig
