#include "host/window_frame.h"

#include <limits>

namespace host {

namespace {

struct Layout {
  uint8_t bits;
  uint8_t redPos, redSize, greenPos, greenSize, bluePos, blueSize;
  Uint32 format;
};

// Direct-colour layouts SDL takes as they are (little-endian memory).
constexpr Layout kLayouts[] = {
    {15, 10, 5, 5, 5, 0, 5, SDL_PIXELFORMAT_RGB555},
    {15, 0, 5, 5, 5, 10, 5, SDL_PIXELFORMAT_BGR555},
    {16, 11, 5, 5, 6, 0, 5, SDL_PIXELFORMAT_RGB565},
    {16, 0, 5, 5, 6, 11, 5, SDL_PIXELFORMAT_BGR565},
    // 24 bits: bytes B, G, R in memory is SDL's BGR24.
    {24, 16, 8, 8, 8, 0, 8, SDL_PIXELFORMAT_BGR24},
    {24, 0, 8, 8, 8, 16, 8, SDL_PIXELFORMAT_RGB24},
    {32, 16, 8, 8, 8, 0, 8, SDL_PIXELFORMAT_XRGB8888},
    {32, 0, 8, 8, 8, 16, 8, SDL_PIXELFORMAT_XBGR8888},
    {32, 24, 8, 16, 8, 8, 8, SDL_PIXELFORMAT_RGBX8888},
    {32, 8, 8, 16, 8, 24, 8, SDL_PIXELFORMAT_BGRX8888},
};

}  // namespace

Uint32 DirectFormat(const machine::DisplayState& d) {
  if (d.textMode) return 0;
  for (const Layout& l : kLayouts) {
    if (l.bits == d.bitsPerPixel && l.redPos == d.redPos && l.redSize == d.redSize &&
        l.greenPos == d.greenPos && l.greenSize == d.greenSize && l.bluePos == d.bluePos &&
        l.blueSize == d.blueSize) {
      return l.format;
    }
  }
  return 0;
}

FrameSource ChooseFrameSource(const machine::DisplayState& d, uint64_t videoBytes) {
  FrameSource source;
  source.width = d.width;
  source.height = d.height;
  source.format = SDL_PIXELFORMAT_RGB24;
  source.pitch = d.width * 3;
  const Uint32 format = DirectFormat(d);
  if (format == 0 || d.width == 0 || d.height == 0) return source;
  const uint64_t bytesPerPixel = SDL_BYTESPERPIXEL(format);
  if (bytesPerPixel != d.bytesPerPixel || d.lineBytes < d.width * bytesPerPixel ||
      d.lineBytes > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    return source;
  }
  const uint64_t offset = uint64_t{d.startY} * d.lineBytes + uint64_t{d.startX} * bytesPerPixel;
  const uint64_t end = offset + uint64_t{d.height - 1u} * d.lineBytes + d.width * bytesPerPixel;
  if (end > videoBytes) return source;
  source.direct = true;
  source.format = format;
  source.offset = offset;
  source.pitch = static_cast<int>(d.lineBytes);
  return source;
}

const uint8_t* FramePixels(const FrameSource& source, machine::Picture& scanOut) {
  if (source.direct) return machine::VideoMemory().data() + source.offset;
  machine::ScanOut(scanOut);
  if (scanOut.width != source.width || scanOut.height != source.height) return nullptr;
  return scanOut.rgb.data();
}

}  // namespace host
