// Presenting one 640 x 480 16-bit frame in the window back-end: the same
// steps as the back-end's present (frame source from the display state,
// the comparison with and copy into the last frame kept, the visible lines
// uploaded straight from video memory to an RGB565 streaming texture,
// clear, copy, present), run on SDL's dummy video
// driver (or the one SDL_VIDEODRIVER names) with the renderer the back-end
// would take there. The harness reads the presented
// picture back and compares it with video memory. Beside it, the PC's own
// scan-out of the same frame to 8-bit RGB (the path of shots and of modes
// SDL has no format for).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/render.h"
#include "host/window_frame.h"
#include "platform/machine.h"
#include "vesa/framebuffer.h"

namespace {

struct Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::string error;
  std::string name;  // the renderer's

  Sdl() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    // As the window back-end: the first renderer SDL offers, else software.
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) {
      SDL_RendererInfo info;
      if (SDL_GetRendererInfo(renderer, &info) == 0) name = info.name;
    }
    if (!renderer) error = SDL_GetError();
  }
  ~Sdl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// The picture SDL shows equals the visible 640 x 480 of video memory.
bool PresentedMatches(const Sdl& sdl, const host::FrameSource& source) {
  std::vector<uint16_t> shown(640 * 480);
  if (SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_RGB565, shown.data(), 640 * 2) != 0) return false;
  const uint8_t* memory = machine::VideoMemory().data() + source.offset;
  for (int y = 0; y < 480; ++y) {
    if (std::memcmp(&shown[size_t(y) * 640], memory + size_t(y) * source.pitch, 640 * 2) != 0) return false;
  }
  return true;
}

void BM_PresentFrame(benchmark::State& state) {
  if (!bench::StartTankfieldScreen(state)) return;
  game::DrawTerrain(0, 0, 119, 70);
  vesa::SetDisplayStart(300, 60);  // a scrolled view, as in play
  Sdl sdl;
  if (!sdl.error.empty()) {
    state.SkipWithError(("SDL: " + sdl.error).c_str());
    bench::StopTankfieldScreen();
    return;
  }
  const machine::DisplayState display = machine::Display();
  host::FrameSource source = host::ChooseFrameSource(display, machine::VideoMemory().size());
  if (!source.direct || source.format != SDL_PIXELFORMAT_RGB565 || source.width != 640 || source.height != 480) {
    state.SkipWithError(("mode 111h does not go straight from video memory to an RGB565 texture: " +
                         std::string(SDL_GetPixelFormatName(source.format)) + (source.direct ? " direct " : " converted ") +
                         std::to_string(source.width) + " x " + std::to_string(source.height))
                            .c_str());
    bench::StopTankfieldScreen();
    return;
  }
  sdl.texture = SDL_CreateTexture(sdl.renderer, source.format, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  SDL_RenderSetLogicalSize(sdl.renderer, 640, 480);
  // The back-end keeps a copy of the last frame and uploads only a changed
  // one; here every frame counts as changed, and the copy is made as there.
  machine::Picture scanOut;
  std::vector<uint8_t> previous(size_t{640} * 480 * 2);
  auto upload = [&] {
    source = host::ChooseFrameSource(machine::Display(), machine::VideoMemory().size());
    const uint8_t* pixels = host::FramePixels(source, scanOut);
    for (int y = 0; y < 480; ++y) {
      uint8_t* kept = previous.data() + size_t(y) * 1280;
      const uint8_t* line = pixels + size_t(y) * size_t(source.pitch);
      if (std::memcmp(kept, line, 1280) != 0) std::memcpy(kept, line, 1280);
    }
    benchmark::DoNotOptimize(previous.data());
    SDL_UpdateTexture(sdl.texture, nullptr, pixels, source.pitch);
  };
  auto draw = [&] {
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
  };
  upload();
  draw();
  if (!PresentedMatches(sdl, source)) {
    state.SkipWithError("the presented picture differs from video memory");
    bench::StopTankfieldScreen();
    return;
  }
  const bool whole = state.range(0) != 0;
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + " " + sdl.name);
  for (auto _ : state) {
    upload();
    if (whole) {
      draw();
      SDL_RenderPresent(sdl.renderer);
    }
  }
  bench::StopTankfieldScreen();
}
// 0: the upload alone (frame source and texture update); 1: the whole
// present, with the software renderer's conversion to the window.
BENCHMARK(BM_PresentFrame)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScanOutFrame(benchmark::State& state) {
  if (!bench::StartTankfieldScreen(state)) return;
  game::DrawTerrain(0, 0, 119, 70);
  machine::Picture picture;
  for (auto _ : state) {
    machine::ScanOut(picture);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  if (picture.width != 640 || picture.height != 480) state.SkipWithError("the scan-out is not 640 x 480");
  bench::StopTankfieldScreen();
}
BENCHMARK(BM_ScanOutFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
