// sincostable: where the host's C library rounds the sine or cosine of an
// argument the programs use differently from the DOS build's own routine
// (platform/dos/sincos.h), so that the DOS build gives the native build's
// bits (docs/dos.md).
//
//   sincostable table OUT.inc    the corrections as C++ initialisers
//   sincostable values OUT.bin   sin and cos of every argument, as the host
//                                computes them (8 + 8 bytes, little-endian)
//
// A correction is one step of the bit pattern; a bigger difference would
// mean the routine is wrong, and the tool fails.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos/sincos.h"
#include "platform/dos/trig_arguments.h"

namespace {

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "table" && std::string(argv[1]) != "values")) {
    std::cerr << "usage: sincostable table OUT.inc | sincostable values OUT.bin\n";
    return 64;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (std::string(argv[1]) == "values") {
    trig::ForEachArgument([&](double a) {
      const double v[2] = {std::sin(a), std::cos(a)};
      out.write(reinterpret_cast<const char*>(v), sizeof v);
    });
    return out ? 0 : 1;
  }

  // Lists: sin one step up, sin one step down, cos up, cos down.
  std::vector<uint64_t> lists[4];
  bool wrong = false;
  trig::ForEachArgument([&](double a) {
    const double mine[2] = {trig::Sin(a), trig::Cos(a)};
    const double host[2] = {std::sin(a), std::cos(a)};
    for (int f = 0; f < 2; ++f) {
      const int64_t step = int64_t(Bits(host[f]) - Bits(mine[f]));
      if (step == 0) continue;
      if (step != 1 && step != -1) {
        std::fprintf(stderr, "sincostable: %s(%.17g) is %.17g here, %.17g in the host library\n",
                     f == 0 ? "sin" : "cos", a, mine[f], host[f]);
        wrong = true;
        continue;
      }
      lists[2 * f + (step == 1 ? 0 : 1)].push_back(Bits(a));
    }
  });
  if (wrong) return 1;
  out << "// Made by tools/sincostable from the host's C library: arguments (bit\n"
         "// patterns, ascending) whose sine or cosine the library rounds one step\n"
         "// up or down from platform/dos/sincos.h's.\n";
  const char* names[4] = {"kSinUp", "kSinDown", "kCosUp", "kCosDown"};
  for (int i = 0; i < 4; ++i) {
    std::sort(lists[i].begin(), lists[i].end());
    lists[i].erase(std::unique(lists[i].begin(), lists[i].end()), lists[i].end());
    out << "constexpr uint64_t " << names[i] << "[] = {";
    for (size_t k = 0; k < lists[i].size(); ++k) {
      char word[32];
      std::snprintf(word, sizeof word, "%s0x%016llXull,", k % 3 == 0 ? "\n    " : " ",
                    static_cast<unsigned long long>(lists[i][k]));
      out << word;
    }
    // An array cannot be empty: a NaN pattern no argument has ends each list.
    out << (lists[i].empty() ? "\n    " : " ") << "0xFFFFFFFFFFFFFFFFull};\n";
  }
  return out ? 0 : 1;
}
