// std::nearbyint without its library call, for both PCs: a double rounded
// to an integer in the current rounding mode (to nearest, halves to even),
// as nearbyint does, for every value that fits an int.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

inline int RoundToInteger(double value) {
#if defined(__SSE2__) && defined(__x86_64__)
  // cvtsd2si converts in the current rounding mode in one instruction.
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  // Adding 1.5 x 2^52 rounds the double to an integer (IEEE arithmetic
  // keeps the step: no -ffast-math; the DOS build keeps the x87 at 53-bit
  // precision). The sum's low 32 bits then hold the rounded value in two's
  // complement: taken from there, the integer needs no conversion (the 387
  // converts only by switching its rounding to truncation and back, a
  // dozen instructions).
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  const double sum = value + kShift;
  uint64_t bits = 0;
  __builtin_memcpy(&bits, &sum, 8);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
#endif
}
