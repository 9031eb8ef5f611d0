// How the window takes a frame: straight from video memory in the modes
// SDL can read as they lie there, through the PC's scan-out otherwise; and
// that what SDL then draws is what the PC's scan-out shows, in every mode.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window_frame.h"
#include "platform/machine.h"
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

}  // namespace
