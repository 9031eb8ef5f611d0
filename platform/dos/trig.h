// The DOS build's sin and cos: platform/dos/sincos.h, with the host
// library's own roundings where they differ for an argument the programs
// use (trig_arguments.h; the table the build makes with tools/sincostable),
// so that both builds draw the same. A real x87's fsin and fcos differ
// from the host library in the last bit for 1,709 of the 131,616 values
// the programs can take; sincos.h alone differs for 210 (docs/dos.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos/sincos.h"

namespace trig {

#include "sincos_table.inc"

namespace detail {

inline uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

inline double FromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}

// Whether `key` is in an ascending list (its last entry is only an end mark).
template <size_t N>
bool Listed(const uint64_t (&list)[N], uint64_t key) {
  size_t low = 0;
  size_t high = N - 1;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (list[middle] < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < N - 1 && list[low] == key;
}

template <size_t U, size_t D>
double Adjusted(double value, double argument, const uint64_t (&up)[U], const uint64_t (&down)[D]) {
  const uint64_t key = Bits(argument);
  if (Listed(up, key)) return FromBits(Bits(value) + 1);
  if (Listed(down, key)) return FromBits(Bits(value) - 1);
  return value;
}

}  // namespace detail

inline double LibrarySin(double x) { return detail::Adjusted(Sin(x), x, kSinUp, kSinDown); }
inline double LibraryCos(double x) { return detail::Adjusted(Cos(x), x, kCosUp, kCosDown); }

}  // namespace trig
