// Scan-out: what the adapter shows, read from video memory in the current
// mode's format (or the text screen drawn with the character generator).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/emulated/devices.h"

namespace platform {
namespace {

constexpr int kCellWidth = 9, kCellHeight = 16;
constexpr int kTextWidth = kTextColumns * kCellWidth, kTextHeight = kTextRows * kCellHeight;

// expand[n][v]: an n-bit field value widened to 8 bits.
struct ExpandTables {
  uint8_t table[9][256] = {};
  ExpandTables() {
    for (int n = 1; n <= 8; ++n) {
      const int top = (1 << n) - 1;
      for (int v = 0; v <= top; ++v) table[n][v] = uint8_t(std::nearbyint(v * 255.0 / top));
    }
  }
};
const ExpandTables kExpand;

uint8_t Dac8(int index, int component) { return kExpand.table[6][video.dac[3 * index + component] & 63]; }

// One field of a direct-colour pixel; fields wider than 8 bits keep their top 8.
struct Field {
  uint8_t shift = 0;
  uint32_t mask = 0;
  const uint8_t* expand = kExpand.table[0];
};

Field MakeField(uint8_t size, uint8_t position) {
  Field f;
  if (size == 0 || position >= 32) return f;
  const uint8_t used = std::min<uint8_t>(size, 8);
  f.shift = uint8_t(std::min(31, position + (size - used)));
  f.mask = (1u << used) - 1;
  f.expand = kExpand.table[used];
  return f;
}

// The bytes [offset, offset + length) of video memory; those beyond the
// installed memory read FFh.
const uint8_t* FetchBytes(uint64_t offset, size_t length, std::vector<uint8_t>& scratch) {
  if (offset + length <= video.installed) return video.memory.data() + offset;
  scratch.assign(length, 0xFF);
  if (offset < video.installed) std::memcpy(scratch.data(), video.memory.data() + offset, video.installed - offset);
  return scratch.data();
}

// Output pixels are kOut bytes apart: 3 (RGB) or 4 (RGBA, whose alpha the
// caller has set).
template <int kBytes, int kOut>
void ConvertDirect(const uint8_t* from, uint32_t width, const Field& r, const Field& g, const Field& b, uint8_t* to) {
  for (uint32_t x = 0; x < width; ++x, from += kBytes, to += kOut) {
    uint32_t v = from[0] | uint32_t(from[1]) << 8;
    if constexpr (kBytes >= 3) v |= uint32_t(from[2]) << 16;
    if constexpr (kBytes == 4) v |= uint32_t(from[3]) << 24;
    to[0] = r.expand[(v >> r.shift) & r.mask];
    to[1] = g.expand[(v >> g.shift) & g.mask];
    to[2] = b.expand[(v >> b.shift) & b.mask];
  }
}

// Lines of the frame buffer from byte `first`, `lineBytes` apart, into
// `out` (kOut bytes a pixel, width x height, alpha already set).
template <int kOut>
void ScanLines(const ModeGeometry& mode, uint64_t first, uint32_t width, uint32_t height, uint8_t* out) {
  if (mode.pixelBytes == 0) return;  // planar and text modes render black
  const Field r = MakeField(mode.redSize, mode.redPos);
  const Field g = MakeField(mode.greenSize, mode.greenPos);
  const Field b = MakeField(mode.blueSize, mode.bluePos);
  uint8_t palette[256][3];
  if (mode.pixelBytes == 1) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) palette[i][c] = Dac8(i, c);
  }
  std::vector<uint8_t> scratch;
  const size_t rowBytes = size_t(width) * mode.pixelBytes;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = FetchBytes(first + uint64_t(y) * video.lineBytes, rowBytes, scratch);
    uint8_t* to = out + size_t(y) * width * kOut;
    switch (mode.pixelBytes) {
      case 1:
        for (uint32_t x = 0; x < width; ++x, to += kOut) std::memcpy(to, palette[from[x]], 3);
        break;
      case 2: ConvertDirect<2, kOut>(from, width, r, g, b, to); break;
      case 3: ConvertDirect<3, kOut>(from, width, r, g, b, to); break;
      default: ConvertDirect<4, kOut>(from, width, r, g, b, to); break;
    }
  }
}

void ScanLines(const ModeGeometry& mode, uint64_t first, uint32_t width, uint32_t height, machine::Picture& picture) {
  picture.width = int(width);
  picture.height = int(height);
  picture.rgb.assign(size_t(width) * height * 3, 0);
  ScanLines<3>(mode, first, width, height, picture.rgb.data());
}

// Plane-2 offset of character map 0..7.
uint32_t MapOffset(int map) { return uint32_t(map & 3) * 16384 + uint32_t(map >> 2) * 8192; }

// The text screen into `out` (kOut bytes a pixel, 720 x 400, alpha set).
template <int kOut>
void RenderText(uint8_t* out) {
  const uint8_t bs = video.blockSpecifier;
  const uint32_t mapA = MapOffset((bs & 3) | ((bs >> 2) & 4));
  const uint32_t mapB = MapOffset(((bs >> 2) & 3) | ((bs >> 3) & 4));
  // The sixteen text colours, looked up in the DAC once per picture.
  uint8_t colours[16][3];
  for (int colour = 0; colour < 16; ++colour)
    for (int c = 0; c < 3; ++c) colours[colour][c] = Dac8(colour, c);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint16_t cell = video.text[row * kTextColumns + column];
      const uint8_t ch = uint8_t(cell), attribute = uint8_t(cell >> 8);
      const int fg = attribute & 15, bg = (attribute >> 4) & 7;
      const uint8_t* glyph = video.plane2.data() + ((attribute & 8) ? mapB : mapA) + ch * 32u;
      const bool lineGraphics = ch >= 0xC0 && ch <= 0xDF;  // the 9th column repeats the 8th
      for (int line = 0; line < kCellHeight; ++line) {
        const uint8_t bits = glyph[line];
        uint8_t* to = out + (size_t(row * kCellHeight + line) * kTextWidth + column * kCellWidth) * kOut;
        for (int x = 0; x < kCellWidth; ++x, to += kOut) {
          const bool set = x < 8 ? (bits >> (7 - x)) & 1 : lineGraphics && (bits & 1);
          std::memcpy(to, colours[set ? fg : bg], 3);
        }
      }
    }
  }
}

void RenderText(machine::Picture& picture) {
  picture.width = kTextWidth;
  picture.height = kTextHeight;
  picture.rgb.assign(size_t(kTextWidth) * kTextHeight * 3, 0);
  RenderText<3>(picture.rgb.data());
}

// Width and height a mode shows: pixels, or character cells for text modes.
// A loaded capture never claims more than a card shows (machine.h); the
// bound here keeps every picture's cost to that whatever the profile.
void VisibleSize(const ModeGeometry& mode, uint32_t& width, uint32_t& height) {
  width = mode.xResolution;
  height = mode.yResolution;
  if (mode.memoryModel == 0 || !mode.graphics) {
    width *= mode.charWidth;
    height *= mode.charHeight;
  }
  width = std::min(width, machine::kMaxVisibleWidth);
  height = std::min(height, machine::kMaxVisibleHeight);
}

}  // namespace
}  // namespace platform

namespace machine {

DisplayState Display() {
  using namespace platform;
  DisplayState d;
  const ModeGeometry* mode = CurrentMode();
  if (mode == nullptr) {
    d.lineBytes = video.lineBytes;
    return d;
  }
  uint32_t width = 0, height = 0;
  VisibleSize(*mode, width, height);
  d.textMode = false;
  d.mode = uint16_t(kFirstVesaMode + video.modeIndex);
  d.width = uint16_t(width);
  d.height = uint16_t(height);
  d.bitsPerPixel = mode->graphics && mode->memoryModel != 0 ? mode->bitsPerPixel : 0;
  d.bytesPerPixel = mode->pixelBytes;
  d.lineBytes = video.lineBytes;
  d.startX = video.startX;
  d.startY = video.startY;
  d.redPos = mode->redPos;
  d.redSize = mode->redSize;
  d.greenPos = mode->greenPos;
  d.greenSize = mode->greenSize;
  d.bluePos = mode->bluePos;
  d.blueSize = mode->blueSize;
  return d;
}

void ScanOut(Picture& picture) {
  using namespace platform;
  const ModeGeometry* mode = CurrentMode();
  if (mode == nullptr) {
    RenderText(picture);
    return;
  }
  uint32_t width = 0, height = 0;
  VisibleSize(*mode, width, height);
  const uint64_t first = uint64_t(video.startY) * video.lineBytes + uint64_t(video.startX) * mode->pixelBytes;
  ScanLines(*mode, first, width, height, picture);
}

void ScanOutRgba(int& width, int& height, std::vector<uint8_t>& rgba) {
  using namespace platform;
  const ModeGeometry* mode = CurrentMode();
  uint32_t w = kTextWidth, h = kTextHeight;
  if (mode != nullptr) VisibleSize(*mode, w, h);
  width = int(w);
  height = int(h);
  const size_t pixels = size_t(w) * h;
  if (rgba.size() != pixels * 4) rgba.resize(pixels * 4);
  uint8_t* out = rgba.data();
  // Black, opaque; the conversion fills in red, green and blue.
  for (size_t i = 0; i < pixels; ++i, out += 4) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
  }
  if (mode == nullptr) {
    RenderText<4>(rgba.data());
    return;
  }
  const uint64_t first = uint64_t(video.startY) * video.lineBytes + uint64_t(video.startX) * mode->pixelBytes;
  ScanLines<4>(*mode, first, w, h, rgba.data());
}

void ScanOutArea(Picture& picture, uint32_t firstLine, uint32_t width, uint32_t height) {
  using namespace platform;
  const ModeGeometry* mode = CurrentMode();
  if (mode == nullptr) {
    // The text screen, cut to the rectangle.
    Picture text;
    RenderText(text);
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.assign(size_t(width) * height * 3, 0);
    for (uint32_t y = 0; y < height && firstLine + y < uint32_t(text.height); ++y) {
      const uint32_t n = std::min<uint32_t>(width, uint32_t(text.width));
      std::memcpy(&picture.rgb[size_t(y) * width * 3], &text.rgb[size_t(firstLine + y) * text.width * 3], n * 3);
    }
    return;
  }
  ScanLines(*mode, uint64_t(firstLine) * video.lineBytes, width, height, picture);
}

}  // namespace machine
