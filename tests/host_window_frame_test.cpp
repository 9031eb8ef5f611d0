// How the window takes a frame: straight from video memory in the modes
// SDL can read as they lie there, through the PC's scan-out otherwise; and
// that what SDL then draws is what the PC's scan-out shows, in every mode.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/frame_change.h"
#include "host/window/frame.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

machine::DisplayState Direct(uint8_t bits, uint8_t rp, uint8_t gp, uint8_t gs, uint8_t bp,
                             uint8_t rs = 5, uint8_t bs = 5) {
  machine::DisplayState d;
  d.textMode = false;
  d.mode = 0x111;
  d.width = 640;
  d.height = 480;
  d.bitsPerPixel = bits;
  d.bytesPerPixel = static_cast<uint8_t>((bits + 7) / 8);
  d.lineBytes = 640u * d.bytesPerPixel;
  d.redPos = rp;
  d.redSize = rs;
  d.greenPos = gp;
  d.greenSize = gs;
  d.bluePos = bp;
  d.blueSize = bs;
  return d;
}

TEST(WindowFrame, FormatsSdlTakesAsTheyLieInMemory) {
  struct Case {
    const char* what;
    machine::DisplayState display;
    Uint32 format;  // 0: through the scan-out
  };
  machine::DisplayState palette = Direct(8, 0, 0, 0, 0, 0, 0);
  const Case cases[] = {
      {"5:6:5", Direct(16, 11, 5, 6, 0), SDL_PIXELFORMAT_RGB565},
      {"x:5:5:5", Direct(15, 10, 5, 5, 0), SDL_PIXELFORMAT_RGB555},
      {"5:6:5 blue high", Direct(16, 0, 5, 6, 11), SDL_PIXELFORMAT_BGR565},
      {"24-bit B, G, R bytes", Direct(24, 16, 8, 8, 0, 8, 8), SDL_PIXELFORMAT_BGR24},
      {"32-bit x:R:G:B", Direct(32, 16, 8, 8, 0, 8, 8), SDL_PIXELFORMAT_XRGB8888},
      {"32-bit x:B:G:R", Direct(32, 0, 8, 8, 16, 8, 8), SDL_PIXELFORMAT_XBGR8888},
      {"15-bit with odd fields", Direct(15, 11, 6, 5, 0), 0},
      {"16-bit 6:5:5", Direct(16, 10, 5, 5, 0, 6, 5), 0},
      {"8-bit palette", palette, 0},
      {"text", machine::DisplayState{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::DirectFormat(c.display), c.format) << c.what;
    const host::FrameSource source = host::ChooseFrameSource(c.display, 4u << 20);
    EXPECT_EQ(source.direct, c.format != 0) << c.what;
    EXPECT_EQ(source.width, c.display.width) << c.what;
    EXPECT_EQ(source.height, c.display.height) << c.what;
  }
}

TEST(WindowFrame, DirectFrameStartsAtTheDisplayStartWithTheLogicalLine) {
  machine::DisplayState d = Direct(16, 11, 5, 6, 0);
  d.lineBytes = 1560 * 2;  // tankfield's virtual screen
  d.startX = 919;
  d.startY = 120;
  const host::FrameSource source = host::ChooseFrameSource(d, 4u << 20);
  ASSERT_TRUE(source.direct);
  EXPECT_EQ(source.pitch, 3120);
  EXPECT_EQ(source.offset, 120u * 3120u + 919u * 2u);
}

TEST(WindowFrame, PictureRunningPastVideoMemoryGoesThroughTheScanOut) {
  machine::DisplayState d = Direct(16, 11, 5, 6, 0);
  const uint64_t exact = uint64_t{d.lineBytes} * d.height;
  EXPECT_TRUE(host::ChooseFrameSource(d, exact).direct);
  EXPECT_FALSE(host::ChooseFrameSource(d, exact - 1).direct);
  d.startY = 1;
  EXPECT_FALSE(host::ChooseFrameSource(d, exact).direct);
  d = Direct(16, 11, 5, 6, 0);
  d.lineBytes = 600;  // shorter than a visible line
  EXPECT_FALSE(host::ChooseFrameSource(d, exact).direct);
}

// ------------------------------------------------ SDL draws what the PC shows

// A VBE call; whether the adapter grants it does not matter here.
void Vbe(uint16_t function, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = function;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  pc::Intr(0x10, regs);
}

// Fill video memory with a pattern that sets every bit somewhere.
void FillVideoMemory() {
  uint32_t x = 12345;
  for (uint8_t& byte : machine::VideoMemory()) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 16);
  }
}

// Upload the current frame as the window does and draw it 1:1 into an
// XRGB8888 surface with SDL's software renderer; the result as 8-bit RGB.
machine::Picture DrawnBySdl() {
  const machine::DisplayState display = machine::Display();
  const host::FrameSource source =
      host::ChooseFrameSource(display, machine::VideoMemory().size());
  machine::Picture scanOut;
  const uint8_t* pixels = host::FramePixels(source, scanOut);
  machine::Picture drawn;
  if (!pixels) return drawn;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, source.width, source.height, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* texture = SDL_CreateTexture(renderer, source.format, SDL_TEXTUREACCESS_STREAMING,
                                           source.width, source.height);
  SDL_UpdateTexture(texture, nullptr, pixels, source.pitch);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  drawn.width = source.width;
  drawn.height = source.height;
  drawn.rgb.resize(size_t(drawn.width) * drawn.height * 3);
  for (int y = 0; y < drawn.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * surface->pitch;
    for (int x = 0; x < drawn.width; ++x) {
      uint32_t v = uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 |
                   uint32_t(row[x * 4 + 2]) << 16;
      uint8_t* out = &drawn.rgb[(size_t(y) * drawn.width + x) * 3];
      out[0] = uint8_t(v >> 16);
      out[1] = uint8_t(v >> 8);
      out[2] = uint8_t(v);
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return drawn;
}

// Compare after keeping the bits a channel has in the mode: the PC and SDL
// may widen 5 or 6 bits to 8 differently.
void ExpectSamePicture(const machine::Picture& drawn, const machine::Picture& shown,
                       const machine::DisplayState& d, const std::string& what) {
  ASSERT_EQ(drawn.width, shown.width) << what;
  ASSERT_EQ(drawn.height, shown.height) << what;
  int keep[3] = {8, 8, 8};
  if (d.bitsPerPixel == 15 || d.bitsPerPixel == 16) {
    keep[0] = d.redSize;
    keep[1] = d.greenSize;
    keep[2] = d.blueSize;
  }
  size_t differ = 0;
  for (size_t i = 0; i < drawn.rgb.size(); ++i) {
    const int shift = 8 - keep[i % 3];
    if ((drawn.rgb[i] >> shift) != (shown.rgb[i] >> shift) && differ++ < 3) {
      ADD_FAILURE() << what << ": pixel " << (i / 3) % drawn.width << ", " << (i / 3) / drawn.width
                    << " channel " << i % 3 << ": SDL " << int(drawn.rgb[i]) << ", PC "
                    << int(shown.rgb[i]);
    }
  }
  EXPECT_EQ(differ, 0u) << what;
}

class WindowFrameModes : public testing::TestWithParam<std::string> {};

TEST_P(WindowFrameModes, SdlDrawsWhatTheScanOutShows) {
  machine::Settings settings;
  settings.adapter = GetParam();
  testing_support::PowerOn(settings);
  int directModes = 0;
  // Text mode first, then every mode the adapter sets, 100h to 11Bh.
  FillVideoMemory();
  ExpectSamePicture(DrawnBySdl(), [] { machine::Picture p; machine::ScanOut(p); return p; }(),
                    machine::Display(), "text");
  for (uint16_t mode = 0x100; mode <= 0x11B; ++mode) {
    pc::Registers regs;
    regs.ax = 0x4F02;
    regs.bx = mode;
    pc::Intr(0x10, regs);
    if (regs.ax != 0x004F) continue;
    const machine::DisplayState d = machine::Display();
    if (d.textMode || d.bitsPerPixel < 8) continue;
    // A wider logical line and a display start away from the corner.
    Vbe(0x4F06, 0, static_cast<uint16_t>(d.width + 40));
    Vbe(0x4F07, 0, 24, 3);
    FillVideoMemory();
    const machine::DisplayState now = machine::Display();
    if (host::ChooseFrameSource(now, machine::VideoMemory().size()).direct) ++directModes;
    machine::Picture shown;
    machine::ScanOut(shown);
    char what[32];
    std::snprintf(what, sizeof what, "mode %03Xh (%d-bit)", mode, now.bitsPerPixel);
    ExpectSamePicture(DrawnBySdl(), shown, now, what);
  }
  // 15-, 16- and 24- or 32-bit modes of 320 x 200 up to 1280 x 1024.
  EXPECT_GE(directModes, 12);
}

INSTANTIATE_TEST_SUITE_P(Adapters, WindowFrameModes,
                         testing::Values("default", "truecolour32"),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param);
    });

TEST(WindowPlacement, LargestWholeScaleCentredOrStretchedInShape) {
  struct Case {
    int outW, outH, picW, picH;
    bool stretch;
    int scale;
    SDL_Rect rect;
  };
  const Case cases[] = {
      {640, 480, 640, 480, false, 1, {0, 0, 640, 480}},
      {1280, 1024, 640, 480, false, 2, {0, 32, 1280, 960}},
      {1920, 1080, 640, 480, false, 2, {320, 60, 1280, 960}},
      {1920, 1080, 720, 400, false, 2, {240, 140, 1440, 800}},
      {3840, 2160, 640, 480, false, 4, {640, 120, 2560, 1920}},
      {1919, 1440, 640, 480, false, 2, {319, 240, 1280, 960}},
      // Stretched: the limiting side takes the whole output.
      {1920, 1080, 640, 480, true, 0, {240, 0, 1440, 1080}},
      {1280, 1024, 640, 480, true, 0, {0, 32, 1280, 960}},
      // Smaller than the picture: shrunk in shape.
      {320, 480, 640, 480, false, 0, {0, 120, 320, 240}},
  };
  for (const Case& c : cases) {
    const host::Placement p = host::PlacePicture(c.outW, c.outH, c.picW, c.picH, c.stretch);
    const std::string what = std::to_string(c.picW) + "x" + std::to_string(c.picH) + " in " +
                             std::to_string(c.outW) + "x" + std::to_string(c.outH);
    EXPECT_EQ(p.scale, c.scale) << what;
    EXPECT_EQ(p.rect.x, c.rect.x) << what;
    EXPECT_EQ(p.rect.y, c.rect.y) << what;
    EXPECT_EQ(p.rect.w, c.rect.w) << what;
    EXPECT_EQ(p.rect.h, c.rect.h) << what;
  }
}

// A window's picture in the room the desktop leaves it (the work area less
// the frame): the largest whole scale by default, the one asked for as far
// as it fits, and a picture larger than the room scaled down to it with
// its shape kept.
TEST(WindowPlacement, TheWindowFitsTheRoomTheDesktopLeaves) {
  struct Case {
    int wanted, roomW, roomH, picW, picH;
    host::WindowFit fit;
  };
  const Case cases[] = {
      {0, 1920, 1080, 640, 480, {2, 1280, 960}},    // a full HD desktop: 2, not 1
      {0, 1920, 1053, 640, 480, {2, 1280, 960}},    // less a title bar and a panel
      {0, 1024, 768, 640, 480, {1, 640, 480}},
      {0, 3840, 2160, 640, 480, {4, 2560, 1920}},
      {0, 1280, 960, 640, 480, {2, 1280, 960}},     // just fits
      {0, 1279, 960, 640, 480, {1, 640, 480}},      // one column short
      {1, 1920, 1080, 640, 480, {1, 640, 480}},     // --scale 1 wins
      {3, 1920, 1080, 640, 480, {2, 1280, 960}},    // lowered to what fits
      {0, 1024, 768, 1280, 1024, {0, 960, 768}},    // scaled down, height limits
      {2, 1024, 768, 1280, 1024, {0, 960, 768}},    // whatever was asked for
      {0, 1024, 704, 1280, 1024, {0, 880, 704}},    // panels of 64 lines
      {0, 1022, 743, 1280, 1024, {0, 928, 743}},    // a frame of 1, 1, 20, 5
      {0, 1000, 1000, 1280, 1024, {0, 1000, 800}},  // width limits
      {0, 0, 0, 640, 480, {1, 640, 480}},           // nothing known of the desktop
      {3, 0, 0, 640, 480, {3, 1920, 1440}},
      {16, 1280, 1024, 640, 480, {2, 1280, 960}},   // --scale 16 on a small desktop
      {3, 3840, 2160, 640, 480, {3, 1920, 1440}},
      {4, 800, 600, 1024, 768, {0, 800, 600}},      // larger than the desktop
      {1, 1920, 1080, 1280, 1024, {1, 1280, 1024}},
      {16, 1920, 1080, 320, 200, {5, 1600, 1000}},
  };
  for (const Case& c : cases) {
    const host::WindowFit fit = host::FitWindow(c.wanted, c.roomW, c.roomH, c.picW, c.picH);
    EXPECT_EQ(fit.scale, c.fit.scale) << c.wanted << " for " << c.picW << "x" << c.picH << " in " << c.roomW << "x" << c.roomH;
    EXPECT_EQ(fit.width, c.fit.width) << c.roomW << "x" << c.roomH;
    EXPECT_EQ(fit.height, c.fit.height) << c.roomW << "x" << c.roomH;
    if (c.roomW > 0) {
      EXPECT_LE(fit.width, c.roomW);
      EXPECT_LE(fit.height, c.roomH);
    }
  }
}

// A window moved into the room as little as it takes; one too large for it
// at its top left corner, where the title bar stays reachable.
TEST(WindowPlacement, AWindowIsKeptInTheRoom) {
  struct Case {
    SDL_Rect window, room, kept;
  };
  const Case cases[] = {
      {{320, 60, 1280, 960}, {0, 0, 1920, 1080}, {320, 60, 1280, 960}},    // inside: stays
      {{-128, -128, 960, 768}, {0, 0, 1024, 768}, {0, 0, 960, 768}},       // above and left
      {{500, 300, 960, 768}, {0, 0, 1024, 768}, {64, 0, 960, 768}},        // below and right
      {{500, 300, 880, 704}, {0, 24, 1024, 704}, {144, 24, 880, 704}},     // under a top panel
      {{10, 10, 2000, 1200}, {0, 24, 1920, 1032}, {0, 24, 2000, 1200}},    // larger: top left
      {{10, 10, 640, 480}, {0, 0, 0, 0}, {10, 10, 640, 480}},              // no room known
  };
  for (const Case& c : cases) {
    const SDL_Rect kept = host::KeepInRoom(c.window, c.room);
    EXPECT_EQ(kept.x, c.kept.x) << c.window.x << "," << c.window.y;
    EXPECT_EQ(kept.y, c.kept.y) << c.window.x << "," << c.window.y;
    EXPECT_EQ(kept.w, c.kept.w);
    EXPECT_EQ(kept.h, c.kept.h);
  }
}

// The window surface as the back-end draws it where no graphics processor
// does: for every mode of the adapter, at scales 1 to 3 with a black
// border around the picture (4 pixels left and right: lines on 16-byte
// boundaries, as the window surface's are), each screen pixel is its PC
// pixel of the scan-out; after a change of a few lines, drawing only those
// lines gives the same surface as drawing all of it.
class WindowSurfaceModes : public testing::TestWithParam<std::string> {};

machine::Picture SurfacePicture(SDL_Surface* surface) {
  machine::Picture p;
  p.width = surface->w;
  p.height = surface->h;
  p.rgb.resize(size_t(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch + size_t(x) * 4, 4);
      SDL_GetRGB(v, surface->format, &p.rgb[(size_t(y) * p.width + x) * 3],
                 &p.rgb[(size_t(y) * p.width + x) * 3 + 1], &p.rgb[(size_t(y) * p.width + x) * 3 + 2]);
    }
  }
  return p;
}

// The scan-out scaled by `scale` at (left, top) in a black picture of w x h.
machine::Picture Expected(const machine::Picture& shown, int scale, int left, int top, int w, int h) {
  machine::Picture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(size_t(w) * h * 3, 0);
  for (int y = 0; y < shown.height * scale; ++y) {
    for (int x = 0; x < shown.width * scale; ++x) {
      std::memcpy(&p.rgb[(size_t(top + y) * w + left + x) * 3],
                  &shown.rgb[(size_t(y / scale) * shown.width + x / scale) * 3], 3);
    }
  }
  return p;
}

TEST_P(WindowSurfaceModes, EveryScreenPixelIsItsPcPixel) {
  machine::Settings settings;
  settings.adapter = GetParam();
  testing_support::PowerOn(settings);
  int checked = 0;
  for (uint16_t mode = 0x100; mode <= 0x11B; ++mode) {
    pc::Registers regs;
    regs.ax = 0x4F02;
    regs.bx = mode;
    pc::Intr(0x10, regs);
    if (regs.ax != 0x004F) continue;
    const machine::DisplayState d = machine::Display();
    if (d.textMode || d.bitsPerPixel < 8 || d.width > 640) continue;
    Vbe(0x4F07, 0, 8, 2);
    FillVideoMemory();
    const machine::DisplayState now = machine::Display();
    const host::FrameSource source = host::ChooseFrameSource(now, machine::VideoMemory().size());
    machine::Picture scanOut;
    const uint8_t* pixels = host::FramePixels(source, scanOut);
    ASSERT_NE(pixels, nullptr);
    machine::Picture shown;
    machine::ScanOut(shown);
    for (int scale = 1; scale <= 3; ++scale) {
      const int w = source.width * scale + 8, h = source.height * scale + 4;
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
      ASSERT_NE(surface, nullptr);
      host::SurfaceFrame frame;
      frame.placement = host::PlacePicture(w, h, source.width, source.height, false);
      ASSERT_EQ(frame.placement.scale, scale);
      std::vector<SDL_Rect> rects;
      ASSERT_TRUE(host::DrawToSurface(frame, source, pixels, 0, source.height - 1, true, surface, rects));
      char what[48];
      std::snprintf(what, sizeof what, "mode %03Xh (%d-bit) scale %d", mode, now.bitsPerPixel, scale);
      ExpectSamePicture(SurfacePicture(surface), Expected(shown, scale, 4, 2, w, h), now, what);
      ++checked;
      host::FreeSurfaceFrame(frame);
      SDL_FreeSurface(surface);
    }
  }
  EXPECT_GE(checked, 12);
}

INSTANTIATE_TEST_SUITE_P(Adapters, WindowSurfaceModes, testing::Values("default", "truecolour32"));

TEST(WindowSurface, DrawingTheChangedLinesGivesTheWholeDrawing) {
  testing_support::PowerOn(machine::Settings{});
  Vbe(0x4F02, 0x111);
  FillVideoMemory();
  const host::FrameSource source = host::ChooseFrameSource(machine::Display(), machine::VideoMemory().size());
  ASSERT_TRUE(source.direct);
  const uint8_t* pixels = machine::VideoMemory().data() + source.offset;
  SDL_Surface* partial = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_XRGB8888);
  host::SurfaceFrame a, b;
  a.placement = b.placement = host::PlacePicture(1280, 960, 640, 480, false);
  host::FrameCopy copy;
  int first = 0, last = -1;
  std::vector<SDL_Rect> rects;
  ASSERT_TRUE(host::FrameChanged(copy, pixels, 1280, 480, size_t(source.pitch), first, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 479);
  host::DrawToSurface(a, source, pixels, first, last, true, partial, rects);
  // Lines 100 and 140 change: those and the ones between are drawn.
  machine::VideoMemory()[source.offset + 100 * size_t(source.pitch) + 7] ^= 0x5A;
  machine::VideoMemory()[source.offset + 140 * size_t(source.pitch) + 9] ^= 0xA5;
  ASSERT_TRUE(host::FrameChanged(copy, pixels, 1280, 480, size_t(source.pitch), first, last));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 140);
  rects.clear();
  host::DrawToSurface(a, source, pixels, first, last, false, partial, rects);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].y, 200);
  EXPECT_EQ(rects[0].h, 82);
  host::DrawToSurface(b, source, pixels, 0, 479, true, whole, rects);
  EXPECT_EQ(std::memcmp(partial->pixels, whole->pixels, size_t(whole->pitch) * 960), 0);
  EXPECT_FALSE(host::FrameChanged(copy, pixels, 1280, 480, size_t(source.pitch), first, last));
  host::FreeSurfaceFrame(a);
  host::FreeSurfaceFrame(b);
  SDL_FreeSurface(partial);
  SDL_FreeSurface(whole);
}

}  // namespace
