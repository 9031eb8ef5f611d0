// The x87 routines behind the DOS build's sqrt and nearbyint. Header-only
// so that a native test can hold them against the host's C library.
//
// The caller keeps the x87 at 53-bit precision (control word 027Fh), as
// the DOS start-up code sets it, so that fsqrt rounds as SSE's sqrtsd;
// frndint is exact.
#pragma once

namespace x87 {

inline double Sqrt(double x) {
  double r;
  __asm__("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// Rounds to an integer in the current rounding mode (to nearest, halves to
// even), without raising the inexact exception: as nearbyint.
inline double NearbyInt(double x) {
  double r;
  __asm__("frndint" : "=t"(r) : "0"(x));
  return r;
}

}  // namespace x87
