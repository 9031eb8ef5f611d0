/*
 * Turns the emulated PC's display into pixels on an SDL window surface. ChooseFrameSource decides
 * whether video memory can be read as it stands or must first be converted to RGB, and FramePixels
 * then yields the pointer that goes with that choice. PlacePicture and FitWindow work out sizes
 * and positions, where a scale of 0 stands for a size that is not a whole multiple. DrawToSurface
 * brings these together: it expects the placement to be set in the SurfaceFrame beforehand, picks
 * the cheapest way to convert and scale, and reports the rectangles it touched. The SurfaceFrame
 * keeps lookup tables and buffers from one draw to the next.
 */
#include "host/window/frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Positions count bits from the low end of a pixel: in 5-6-5 with red on top, red starts at bit
// 11, green at 5 and blue at 0.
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

// Every channel's position and size must match a table row. 0 means that SDL cannot take the
// pixels directly, which holds for text modes and for any layout not in the table.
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

// Starts from the answer that works for any mode, a scanned-out RGB24 picture with 3 bytes a
// pixel, and switches to direct video memory only after every check has passed. Each early return
// therefore leaves a complete, usable source.
FrameSource ChooseFrameSource(const machine::DisplayState& d, uint64_t videoBytes) {
  FrameSource source;
  source.width = d.width;
  source.height = d.height;
  source.format = SDL_PIXELFORMAT_RGB24;
  source.pitch = d.width * 3;
  const Uint32 format = DirectFormat(d);
  if (format == 0 || d.width == 0 || d.height == 0) return source;
  const uint64_t bytesPerPixel = SDL_BYTESPERPIXEL(format);
  // The pitch is handed on as an int, so a longer line must fall back, as must a line too short to
  // hold the visible width.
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

// A direct source points into live video memory, not at a copy. Otherwise the pointer belongs to
// `scanOut` and lasts only as long as that picture is left unchanged.
const uint8_t* FramePixels(const FrameSource& source, machine::Picture& scanOut) {
  if (source.direct) return machine::VideoMemory().data() + source.offset;
  machine::ScanOut(scanOut);
  // The scan-out may have another size than the one the source was chosen for; reading it with the
  // old width and pitch would run past its end, so the caller gets null.
  if (scanOut.width != source.width || scanOut.height != source.height) return nullptr;
  return scanOut.rgb.data();
}

// Takes the largest whole scale that fits, centred. A 640 x 480 picture in 1920 x 1080 gets min(3,
// 2) = 2, so 1280 x 960 at (320, 60). With `stretch`, or when not even scale 1 fits, the scale is
// 0 and only the rectangle counts.
Placement PlacePicture(int outW, int outH, int picW, int picH, bool stretch) {
  Placement p;
  if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return p;
  const int whole = std::min(outW / picW, outH / picH);
  if (!stretch && whole >= 1) {
    p.scale = whole;
    p.rect = {(outW - picW * whole) / 2, (outH - picH * whole) / 2, picW * whole, picH * whole};
    return p;
  }
  p.scale = 0;
  // The shape kept: the side that limits takes the whole output.
  int w = outW, h = static_cast<int>(int64_t{outW} * picH / picW);
  // With `stretch` in 1920 x 1080, a 640 x 480 picture would first be 1920 x 1440; that is too
  // high, so the height becomes 1080 and the width 1440.
  if (h > outH) {
    h = outH;
    w = static_cast<int>(int64_t{outH} * picW / picH);
  }
  // A very flat or narrow picture can round down to 0 on one side, so each side keeps at least one
  // pixel.
  p.rect = {(outW - w) / 2, (outH - h) / 2, std::max(1, w), std::max(1, h)};
  return p;
}

WindowFit FitWindow(int wanted, int roomW, int roomH, int picW, int picH) {
  WindowFit fit;
  if (picW <= 0 || picH <= 0) return fit;
  if (roomW <= 0 || roomH <= 0) {
    // The room is unknown, so the wish is taken as it is, but never below scale 1.
    fit.scale = std::max(1, wanted);
  } else if (const int whole = std::min(roomW / picW, roomH / picH); whole >= 1) {
    // A wish of 0 or less means the largest whole scale that fits; a larger wish is cut to it.
    // With room for scale 2, a wish of 3 gives 2 and a wish of 1 stays 1.
    fit.scale = wanted <= 0 ? whole : std::min(wanted, whole);
  } else {
    // Scaled down: the side that limits takes the whole room.
    const Placement shape = PlacePicture(roomW, roomH, picW, picH, true);
    fit.scale = 0;
    fit.width = shape.rect.w;
    fit.height = shape.rect.h;
    return fit;
  }
  fit.width = picW * fit.scale;
  fit.height = picH * fit.scale;
  return fit;
}

// Moves the window without resizing it. In a room 1920 wide from x = 0, a window 1280 wide at x =
// 900 moves to 640. The outer max lets the left and top edges win when the window is larger than
// the room.
SDL_Rect KeepInRoom(SDL_Rect window, const SDL_Rect& room) {
  if (room.w <= 0 || room.h <= 0) return window;
  window.x = std::max(room.x, std::min(window.x, room.x + room.w - window.w));
  window.y = std::max(room.y, std::min(window.y, room.y + room.h - window.h));
  return window;
}

// Builds the first output line of each source line pixel by pixel, then copies it for the other
// `scale` - 1 lines. Source and destination must already have the same pixel format.
void ScaleLines(const uint8_t* src, int srcPitch, int width, int lines, int bytesPerPixel, int scale,
                uint8_t* dst, int dstPitch) {
  const size_t outBytes = size_t(width) * bytesPerPixel * scale;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* in = src + size_t(y) * srcPitch;
    uint8_t* out = dst + size_t(y) * scale * dstPitch;
    if (scale == 1) {
      std::memcpy(out, in, outBytes);
    } else if (bytesPerPixel == 4) {
      uint32_t* o = reinterpret_cast<uint32_t*>(out);
      for (int x = 0; x < width; ++x) {
        uint32_t v;
        std::memcpy(&v, in + size_t(x) * 4, 4);
        for (int k = 0; k < scale; ++k) *o++ = v;
      }
    } else {
      uint8_t* o = out;
      for (int x = 0; x < width; ++x) {
        for (int k = 0; k < scale; ++k) {
          std::memcpy(o, in + size_t(x) * bytesPerPixel, size_t(bytesPerPixel));
          o += bytesPerPixel;
        }
      }
    }
    // Copies only the picture's own bytes, so whatever lies beside it on the surface is left
    // alone.
    for (int k = 1; k < scale; ++k) std::memcpy(out + size_t(k) * dstPitch, out, outBytes);
  }
}

namespace {

// A line for the display only: written past the caches where the
// processor can, as nobody here reads it again (the window surface is
// memory the display server copies from).
void WriteLine(uint8_t* to, const uint8_t* from, size_t bytes) {
#if defined(__SSE2__)
  // Streaming stores fault on an address that is not a multiple of 16, so other lines take the
  // plain copy. The source may have any alignment. The caller must issue the fence once its lines
  // are written.
  if ((reinterpret_cast<uintptr_t>(to) & 15) == 0) {
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    std::memcpy(to + i, from + i, bytes - i);
    return;
  }
#endif
  std::memcpy(to, from, bytes);
}

// The pixel value `v` in the surface's format.
inline uint32_t Look(const SurfaceFrame& frame, uint16_t v) {
  // 0xF81F, for example, is high[0xF8] or'ed with low[0x1F].
  if (frame.split) return frame.high[v >> 8] | frame.low[v & 0xFF];
  return frame.lookup[v];
}

// Lines of 16-bit pixels to a 32-bit surface through the lookup table,
// each pixel `scale` x `scale`.
void LookUpLines(SurfaceFrame& frame, const uint8_t* src, int srcPitch, int width, int lines,
                 int scale, uint8_t* dst, int dstPitch) {
  const size_t bytes = size_t(width) * scale * 4;
#if defined(__SSE2__)
  // Scale 2 on aligned lines: two PC pixels make 16 bytes of each of the
  // two screen lines, written straight past the caches.
  const bool aligned = ((reinterpret_cast<uintptr_t>(dst) | size_t(dstPitch)) & 15) == 0;
  // Four output pixels fill one 16-byte store, so the width must divide by 4. Since `aligned`
  // covers the pitch as well as the start, every line begins on a 16-byte boundary.
  if (scale == 1 && aligned && width % 4 == 0) {
    for (int y = 0; y < lines; ++y) {
      const uint8_t* in = src + size_t(y) * srcPitch;
      auto* out = reinterpret_cast<__m128i*>(dst + size_t(y) * dstPitch);
      for (int x = 0; x < width; x += 4) {
        uint16_t v[4];
        std::memcpy(v, in + size_t(x) * 2, 8);
        // _mm_set_epi32 takes the highest lane first, so listing v[3] down to v[0] puts v[0]
        // leftmost in memory.
        _mm_stream_si128(out + x / 4, _mm_set_epi32(static_cast<int>(Look(frame, v[3])),
                                                    static_cast<int>(Look(frame, v[2])),
                                                    static_cast<int>(Look(frame, v[1])),
                                                    static_cast<int>(Look(frame, v[0]))));
      }
    }
    // Streaming stores are weakly ordered; the fence completes them before the surface is unlocked
    // and passed on.
    _mm_sfence();
    return;
  }
  if (scale == 2 && aligned && width % 2 == 0) {
    for (int y = 0; y < lines; ++y) {
      const uint8_t* in = src + size_t(y) * srcPitch;
      auto* first = reinterpret_cast<__m128i*>(dst + size_t(y) * 2 * dstPitch);
      auto* second = reinterpret_cast<__m128i*>(dst + (size_t(y) * 2 + 1) * dstPitch);
      for (int x = 0; x < width; x += 2) {
        uint16_t v[2];
        std::memcpy(v, in + size_t(x) * 2, 4);
        const int c0 = static_cast<int>(Look(frame, v[0]));
        const int c1 = static_cast<int>(Look(frame, v[1]));
        // In memory this reads c0 c0 c1 c1, each PC pixel doubled sideways; storing it on both
        // lines doubles it downwards.
        const __m128i four = _mm_set_epi32(c1, c1, c0, c0);
        _mm_stream_si128(first + x / 2, four);
        _mm_stream_si128(second + x / 2, four);
      }
    }
    _mm_sfence();
    return;
  }
#endif
  for (int y = 0; y < lines; ++y) {
    const uint8_t* in = src + size_t(y) * srcPitch;
    auto* out = reinterpret_cast<uint32_t*>(dst + size_t(y) * scale * dstPitch);
    if (scale == 1) {
      for (int x = 0; x < width; ++x) {
        uint16_t v;
        std::memcpy(&v, in + size_t(x) * 2, 2);
        out[x] = Look(frame, v);
      }
      continue;
    }
    // One scaled line in a buffer that stays in the cache, then written
    // `scale` times.
    std::vector<uint32_t>& line = frame.line;
    line.resize(size_t(width) * scale);
    for (int x = 0; x < width; ++x) {
      uint16_t v;
      std::memcpy(&v, in + size_t(x) * 2, 2);
      const uint32_t c = Look(frame, v);
      for (int k = 0; k < scale; ++k) line[size_t(x) * scale + k] = c;
    }
    for (int k = 0; k < scale; ++k) {
      WriteLine(reinterpret_cast<uint8_t*>(out) + size_t(k) * dstPitch,
                reinterpret_cast<const uint8_t*>(line.data()), bytes);
    }
  }
#if defined(__SSE2__)
  // WriteLine may have used streaming stores, which need the same fence as the fast paths above.
  _mm_sfence();
#endif
}

bool MakeLookup(SurfaceFrame& frame, Uint32 from, Uint32 to) {
  // The table is kept while both formats stay the same. The size test catches one that was cleared
  // by FreeSurfaceFrame or by a failed conversion.
  if (frame.lookupFrom == from && frame.lookupTo == to && frame.lookup.size() == 65536) return true;
  std::vector<uint16_t> all(65536);
  // A picture of one line whose pixel number v has the value v: converting it once gives SDL's own
  // answer for every possible 16-bit pixel.
  for (size_t v = 0; v < all.size(); ++v) all[v] = static_cast<uint16_t>(v);
  frame.lookup.resize(65536);
  if (SDL_ConvertPixels(65536, 1, from, all.data(), 65536 * 2, to, frame.lookup.data(), 65536 * 4) != 0) {
    // An empty table fails the size test above, so the next draw tries again; meanwhile
    // DrawToSurface lets SDL convert the lines.
    frame.lookup.clear();
    return false;
  }
  frame.lookupFrom = from;
  frame.lookupTo = to;
  // SDL widens each channel on its own, so a value is usually the high
  // byte's part or'ed with the low byte's: two tables of 256 that stay in
  // the first-level cache. Taken only where that holds for every value.
  for (int i = 0; i < 256; ++i) {
    frame.high[i] = frame.lookup[size_t(i) << 8];
    frame.low[i] = frame.lookup[size_t(i)];
  }
  frame.split = true;
  // Stops at the first value the two halves do not reproduce, which leaves `split` false and makes
  // Look use the full table.
  for (size_t v = 0; v < 65536 && frame.split; ++v) {
    frame.split = (frame.high[v >> 8] | frame.low[v & 0xFF]) == frame.lookup[v];
  }
  return true;
}

}  // namespace

// Whatever is released here is built again by the next draw that needs it. Setting the surface
// pointer to null lets this be called twice.
void FreeSurfaceFrame(SurfaceFrame& frame) {
  frame.lookup.clear();
  frame.lookup.shrink_to_fit();
  frame.lookupFrom = frame.lookupTo = 0;
  if (frame.stretched) SDL_FreeSurface(frame.stretched);
  frame.stretched = nullptr;
  frame.converted.clear();
  frame.converted.shrink_to_fit();
}

bool DrawToSurface(SurfaceFrame& frame, const FrameSource& source, const uint8_t* pixels,
                   int firstLine, int lastLine, bool whole, SDL_Surface* surface,
                   std::vector<SDL_Rect>& changed) {
  if (!surface || !pixels || source.width <= 0 || source.height <= 0) return false;
  const Uint32 format = surface->format->format;
  const int bpp = surface->format->BytesPerPixel;
  if (whole) {
    firstLine = 0;
    lastLine = source.height - 1;
  }
  firstLine = std::max(firstLine, 0);
  lastLine = std::min(lastLine, source.height - 1);
  // Some surfaces have a valid pixel pointer only while locked, so surface->pixels is read after
  // this.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  bool ok = true;
  if (whole) {
    // Blackens the borders around the picture. The one rectangle for the whole surface covers all
    // that follows, which is why the branches below add their own only when `whole` is false.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    changed.push_back({0, 0, surface->w, surface->h});
  }
  const Placement& p = frame.placement;
  const int lines = lastLine - firstLine + 1;
  const uint8_t* from = pixels + size_t(firstLine) * source.pitch;
  // MakeLookup stands last so that the table is built only for a 16-bit source, a 32-bit surface
  // and a whole scale. If it fails, the branches below still draw the lines.
  const bool lookUp = p.scale >= 1 && SDL_BYTESPERPIXEL(source.format) == 2 && bpp == 4 &&
                      MakeLookup(frame, source.format, format);
  if (lines <= 0) {
    // nothing to draw
  } else if (lookUp) {
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) +
                  size_t(p.rect.y + firstLine * p.scale) * surface->pitch + size_t(p.rect.x) * bpp;
    LookUpLines(frame, from, source.pitch, source.width, lines, p.scale, to, surface->pitch);
    if (!whole) {
      changed.push_back({p.rect.x, p.rect.y + firstLine * p.scale, p.rect.w, lines * p.scale});
    }
  } else if (p.scale == 1) {
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) + size_t(p.rect.y + firstLine) * surface->pitch +
                  size_t(p.rect.x) * bpp;
    // At scale 1 SDL converts straight into the surface, with no buffer between.
    ok = SDL_ConvertPixels(source.width, lines, source.format, from, source.pitch, format, to,
                           surface->pitch) == 0;
    if (!whole) changed.push_back({p.rect.x, p.rect.y + firstLine, source.width, lines});
  } else if (p.scale > 1) {
    // Converts first and enlarges afterwards, so that each source pixel is converted once and not
    // `scale` x `scale` times. The buffer holds just the changed lines, packed without padding.
    const int pitch = source.width * bpp;
    frame.converted.resize(size_t(pitch) * lines);
    ok = SDL_ConvertPixels(source.width, lines, source.format, from, source.pitch, format,
                           frame.converted.data(), pitch) == 0;
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) +
                  size_t(p.rect.y + firstLine * p.scale) * surface->pitch + size_t(p.rect.x) * bpp;
    if (ok) ScaleLines(frame.converted.data(), pitch, source.width, lines, bpp, p.scale, to, surface->pitch);
    if (!whole) {
      changed.push_back({p.rect.x, p.rect.y + firstLine * p.scale, p.rect.w, lines * p.scale});
    }
  }
  // Must come before the stretch below, as SDL does not blit to a locked surface.
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (ok && lines > 0 && p.scale == 0) {
    // Not a whole number: convert the picture into a surface of the
    // window's format and let SDL stretch it (nearest pixel, one format).
    SDL_Surface*& s = frame.stretched;
    // The surface is reused while the picture's size and the window's format stay the same. `s`
    // refers to frame.stretched, so the replacement is kept for the next draw.
    if (s && (s->w != source.width || s->h != source.height || s->format->format != format)) {
      SDL_FreeSurface(s);
      s = nullptr;
    }
    if (!s) s = SDL_CreateRGBSurfaceWithFormat(0, source.width, source.height, bpp * 8, format);
    if (!s) return false;
    // Only the changed lines are converted; the others keep what earlier draws put there.
    ok = SDL_ConvertPixels(source.width, lines, source.format, from, source.pitch, format,
                           static_cast<uint8_t*>(s->pixels) + size_t(firstLine) * s->pitch, s->pitch) == 0;
    // SDL_BlitScaled writes the clipped rectangle back into its argument, so it gets a copy and
    // the placement stays as it was.
    SDL_Rect target = p.rect;
    if (ok) ok = SDL_BlitScaled(s, nullptr, surface, &target) == 0;
    // The whole picture is stretched again even for one changed line, so the whole placement
    // counts as changed.
    if (!whole) changed.push_back(p.rect);
  }
  return ok;
}

}  // namespace host
