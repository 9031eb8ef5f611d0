// dumpcmp: compares the drawing area of two video dumps (VMEMnnn.BIN, the
// whole video memory as the host's --video-dump or the DOS build's
// VIDEODUMP wrote it) byte for byte, and lists the modes hlstest visits.
// The geometry of a mode comes from the driver's own mode catalogue, built
// on the emulated PC with the given adapter profile, so it is what the
// programs themselves worked with.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "vesa/modes.h"

namespace {

constexpr int kExitDiffer = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dumpcmp --adapter FILE --modes\n"
    "       dumpcmp --adapter FILE --mode M [--line-bytes N] [--rows R] [--label TEXT] A.BIN B.BIN\n"
    "\n"
    "--modes: the direct-colour modes 110h..11Bh the catalogue marks present, one a\n"
    "line in hex (the modes hlstest visits, in its order).\n"
    "\n"
    "Otherwise: compares the first N x R bytes of the two dumps, the drawing area\n"
    "of mode M (hex). N defaults to the mode's BytesPerScanLine, R to its\n"
    "YResolution. Exit 0 when they are the same; 1 with the first difference as\n"
    "(x, y) of the mode's pixels and the box of all differences; 2 on a usage error\n"
    "or a dump too short to hold the area.\n";

struct Arguments {
  std::string adapter;
  bool listModes = false;
  long mode = -1;
  long lineBytes = 0;
  long rows = 0;
  std::string label;
  std::vector<std::string> files;
};

bool ParseNumber(const char* text, int base, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, base);
  return *text != '\0' && *end == '\0' && value > 0;
}

bool Parse(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--modes") {
      args.listModes = true;
    } else if (arg == "--adapter" && hasValue) {
      args.adapter = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      if (!ParseNumber(argv[++i], 16, args.mode)) return false;
    } else if (arg == "--line-bytes" && hasValue) {
      if (!ParseNumber(argv[++i], 10, args.lineBytes)) return false;
    } else if (arg == "--rows" && hasValue) {
      if (!ParseNumber(argv[++i], 10, args.rows)) return false;
    } else if (arg == "--label" && hasValue) {
      args.label = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      args.files.push_back(arg);
    }
  }
  if (args.adapter.empty()) return false;
  if (args.listModes) return args.files.empty();
  return args.mode >= vesa::kFirstMode && args.mode <= vesa::kLastMode && args.files.size() == 2;
}

std::vector<uint8_t> ReadAll(const std::string& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

int Compare(const Arguments& args, const vesa::ModeRecord& record) {
  const std::string label = (args.label.empty() ? "" : args.label + ": ") + "mode " +
                            [&] {
                              char text[8];
                              std::snprintf(text, sizeof text, "%lXh", args.mode);
                              return std::string(text);
                            }();
  const size_t lineBytes = size_t(args.lineBytes ? args.lineBytes : record.BytesPerScanLine);
  const size_t rows = size_t(args.rows ? args.rows : record.YResolution);
  const size_t pixelBytes = std::max<size_t>(record.BytesPerPixel, 1);
  const size_t area = lineBytes * rows;
  if (area == 0) {
    std::fprintf(stderr, "%s: the catalogue gives no drawing area\n", label.c_str());
    return kExitUsage;
  }
  std::vector<uint8_t> dumps[2];
  for (int k = 0; k < 2; ++k) {
    bool ok = false;
    dumps[k] = ReadAll(args.files[size_t(k)], ok);
    if (!ok || dumps[k].size() < area) {
      std::fprintf(stderr, "%s: %s: %s (%zu bytes, the area is %zu x %zu = %zu)\n", label.c_str(),
                   args.files[size_t(k)].c_str(), ok ? "too short" : "cannot read", dumps[k].size(),
                   lineBytes, rows, area);
      return kExitUsage;
    }
  }
  size_t first = area, count = 0;
  size_t left = SIZE_MAX, right = 0, top = SIZE_MAX, bottom = 0;
  for (size_t at = 0; at < area; ++at) {
    if (dumps[0][at] == dumps[1][at]) continue;
    if (count++ == 0) first = at;
    const size_t x = at % lineBytes / pixelBytes, y = at / lineBytes;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  if (count == 0) {
    std::printf("%s: the same (%zu x %zu bytes)\n", label.c_str(), lineBytes, rows);
    return 0;
  }
  std::printf(
      "%s: first difference at byte %zu = (x %zu, y %zu), byte %zu of the pixel: %02Xh in %s, %02Xh in %s;\n"
      "  %zu of %zu bytes differ, within x %zu..%zu, y %zu..%zu\n",
      label.c_str(), first, first % lineBytes / pixelBytes, first / lineBytes,
      first % lineBytes % pixelBytes, dumps[0][first], args.files[0].c_str(), dumps[1][first],
      args.files[1].c_str(), count, area, left, right, top, bottom);
  return kExitDiffer;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  machine::Settings settings;
  settings.adapter = args.adapter;
  std::string error;
  if (!machine::PowerOn(settings, error)) {
    std::fprintf(stderr, "dumpcmp: %s\n", error.c_str());
    return kExitUsage;
  }
  vesa::BuildCatalogue();
  if (args.listModes) {
    for (uint16_t mode = 0x110; mode <= vesa::kLastMode; ++mode) {
      if (vesa::Catalogue.PresentOf(mode)) std::printf("%X\n", mode);
    }
    return 0;
  }
  return Compare(args, vesa::ModeInfo(uint16_t(args.mode)));
}
