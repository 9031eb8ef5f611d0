// dumpcmp: compares the drawing area of two video dumps (VMEMnnn.BIN, the
// whole video memory as the host's --video-dump or the DOS build's
// VIDEODUMP wrote it) byte for byte, checks a screenshot against what a
// dump holds at a display start, and lists the modes hlstest visits.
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

#include "host/outputs/png.h"
#include "platform/emulated/machine.h"
#include "vesa/modes.h"

namespace {

constexpr int kExitDiffer = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dumpcmp --adapter FILE --modes\n"
    "       dumpcmp --adapter FILE --mode M [--line-bytes N] [--rows R] [--label TEXT] A.BIN B.BIN\n"
    "       dumpcmp --adapter FILE --mode M [--line-bytes N] --view SHOT.png --start X,Y A.BIN\n"
    "\n"
    "--modes: the direct-colour modes 110h..11Bh the catalogue marks present, one a\n"
    "line in hex (the modes hlstest visits, in its order).\n"
    "\n"
    "Otherwise: compares the first N x R bytes of the two dumps, the drawing area\n"
    "of mode M (hex). N defaults to the mode's BytesPerScanLine, R to its\n"
    "YResolution. Exit 0 when they are the same; 1 with the first difference as\n"
    "(x, y) of the mode's pixels and the box of all differences; 2 on a usage error\n"
    "or a dump too short to hold the area.\n"
    "\n"
    "--view: the top-left XResolution x YResolution pixels of SHOT.png (a screenshot\n"
    "of the display) against the dump's pixels from display start (X, Y), each colour\n"
    "channel cut to the mode's field size (screens widen 5 and 6 bits to 8 in more\n"
    "than one way). Direct-colour modes only.\n";

struct Arguments {
  std::string adapter;
  bool listModes = false;
  long mode = -1;
  long lineBytes = 0;
  long rows = 0;
  std::string label;
  std::string view;
  long startX = -1, startY = -1;
  std::vector<std::string> files;
};

bool ParseNumber(const char* text, int base, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, base);
  return *text != '\0' && *end == '\0' && value > 0;
}

bool ParsePoint(const std::string& text, long& x, long& y) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  char* end = nullptr;
  x = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + comma || x < 0) return false;
  y = std::strtol(text.c_str() + comma + 1, &end, 10);
  return comma + 1 < text.size() && *end == '\0' && y >= 0;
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
    } else if (arg == "--view" && hasValue) {
      args.view = argv[++i];
    } else if (arg == "--start" && hasValue) {
      if (!ParsePoint(argv[++i], args.startX, args.startY)) return false;
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      args.files.push_back(arg);
    }
  }
  if (args.adapter.empty()) return false;
  if (args.listModes) return args.files.empty();
  const bool modeOk = args.mode >= vesa::kFirstMode && args.mode <= vesa::kLastMode;
  if (!args.view.empty()) return modeOk && args.startX >= 0 && args.files.size() == 1;
  return modeOk && args.files.size() == 2;
}

std::vector<uint8_t> ReadAll(const std::string& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::string LabelOf(const Arguments& args) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%lXh", args.mode);
  return (args.label.empty() ? "" : args.label + ": ") + "mode " + mode;
}

// One channel of a pixel: the field's bits of the dump, the top bits of
// the screenshot's 8.
unsigned Field(uint32_t pixel, uint8_t size, uint8_t position) {
  return (pixel >> position) & ((1u << size) - 1);
}

int CompareView(const Arguments& args, const vesa::ModeRecord& record) {
  const std::string label = LabelOf(args);
  const size_t lineBytes = size_t(args.lineBytes ? args.lineBytes : record.BytesPerScanLine);
  const size_t pixelBytes = record.BytesPerPixel;
  const size_t width = record.XResolution, height = record.YResolution;
  if (record.MemoryModel != 6 || pixelBytes < 2 || pixelBytes > 4 || width == 0) {
    std::fprintf(stderr, "%s: not a direct-colour mode\n", label.c_str());
    return kExitUsage;
  }
  machine::Picture shot;
  std::string error;
  if (!host::ReadPng(args.view, shot, error)) {
    std::fprintf(stderr, "%s: %s\n", label.c_str(), error.c_str());
    return kExitUsage;
  }
  bool ok = false;
  const std::vector<uint8_t> dump = ReadAll(args.files[0], ok);
  const size_t last = (size_t(args.startY) + height - 1) * lineBytes + (size_t(args.startX) + width) * pixelBytes;
  if (!ok || dump.size() < last || size_t(shot.width) < width || size_t(shot.height) < height) {
    std::fprintf(stderr, "%s: the dump or the screenshot is too small for the view\n", label.c_str());
    return kExitUsage;
  }
  const uint8_t sizes[3] = {record.RedMaskSize, record.GreenMaskSize, record.BlueMaskSize};
  const uint8_t positions[3] = {record.RedFieldPosition, record.GreenFieldPosition, record.BlueFieldPosition};
  size_t count = 0, firstX = 0, firstY = 0;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* at = &dump[(size_t(args.startY) + y) * lineBytes + (size_t(args.startX) + x) * pixelBytes];
      uint32_t pixel = 0;
      for (size_t k = 0; k < pixelBytes; ++k) pixel |= uint32_t(at[k]) << (8 * k);
      const uint8_t* rgb = &shot.rgb[(y * size_t(shot.width) + x) * 3];
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        same = same && Field(pixel, sizes[c], positions[c]) == unsigned(rgb[c] >> (8 - sizes[c]));
      }
      if (!same && count++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (count == 0) {
    std::printf("%s: the view from (%ld, %ld) is what the dump holds there\n", label.c_str(), args.startX,
                args.startY);
    return 0;
  }
  std::printf("%s: the view from (%ld, %ld) differs from the dump at (x %zu, y %zu) of the view; %zu pixels differ\n",
              label.c_str(), args.startX, args.startY, firstX, firstY, count);
  return kExitDiffer;
}

int Compare(const Arguments& args, const vesa::ModeRecord& record) {
  const std::string label = LabelOf(args);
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
  const vesa::ModeRecord& record = vesa::ModeInfo(uint16_t(args.mode));
  return args.view.empty() ? Compare(args, record) : CompareView(args, record);
}
