// make_icon: the programs' icons, cut from their own headless shots.
//
//   make_icon IN.png X Y SIDE SIZE OUT.png
//
// Takes the SIDE x SIDE square at (X, Y) of IN.png and writes it as a
// SIZE x SIZE PNG: each output pixel is the mean of the square of input
// pixels under it when SIZE divides SIDE (a smaller icon stays smooth),
// otherwise the nearest input pixel (a larger one stays crisp).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/outputs/png.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fputs("usage: make_icon IN.png X Y SIDE SIZE OUT.png\n", stderr);
    return 2;
  }
  const int x0 = std::atoi(argv[2]);
  const int y0 = std::atoi(argv[3]);
  const int side = std::atoi(argv[4]);
  const int size = std::atoi(argv[5]);
  machine::Picture in;
  std::string error;
  if (!host::ReadPng(argv[1], in, error)) {
    std::fprintf(stderr, "make_icon: %s\n", error.c_str());
    return 1;
  }
  if (side <= 0 || size <= 0 || x0 < 0 || y0 < 0 || x0 + side > in.width || y0 + side > in.height) {
    std::fprintf(stderr, "make_icon: the square %d,%d side %d is not inside the %d x %d picture\n", x0,
                 y0, side, in.width, in.height);
    return 1;
  }
  machine::Picture out;
  out.width = size;
  out.height = size;
  out.rgb.resize(size_t(size) * size * 3);
  const bool average = side % size == 0;
  const int step = average ? side / size : 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        unsigned count = 0;
        if (average) {
          for (int dy = 0; dy < step; ++dy) {
            for (int dx = 0; dx < step; ++dx) {
              const int sx = x0 + x * step + dx;
              const int sy = y0 + y * step + dy;
              sum += in.rgb[(size_t(sy) * in.width + sx) * 3 + c];
              ++count;
            }
          }
        } else {
          const int sx = x0 + x * side / size;
          const int sy = y0 + y * side / size;
          sum = in.rgb[(size_t(sy) * in.width + sx) * 3 + c];
          count = 1;
        }
        out.rgb[(size_t(y) * size + x) * 3 + c] = uint8_t((sum + count / 2) / count);
      }
    }
  }
  if (!host::WritePng(argv[6], out, error)) {
    std::fprintf(stderr, "make_icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
