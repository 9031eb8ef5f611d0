// Presenting one 640 x 480 16-bit frame in the window back-end, as the
// back-end does where no graphics processor draws (host::DrawToSurface:
// the frame converted to the window's pixel format and scaled by a whole
// number, the changed lines sent to the display), at scale 1 and 2. On X11
// with MIT-SHM that is the window's own shared image
// (host/window/x11_present.h), elsewhere SDL's window surface. For
// comparison: SDL's window surface on X11 too (the back-end's present
// before it had its own, which waits for the X server in every frame),
// and SDL's software renderer (texture upload, clear, stretch, present),
// the path the back-end does not take. Run on SDL's dummy video driver, or
// the one SDL_VIDEODRIVER names (x11 under Xvfb:
// scripts/measure-window.sh). Before timing, the harness checks the
// picture drawn (the shared image, or SDL's surface) against video memory
// pixel for pixel. Beside it, the PC's own scan-out of the same frame to
// 8-bit RGB (the path of shots and of modes SDL has no format for).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/render.h"
#include "host/frame_change.h"
#include "host/window/frame.h"
#include "host/window/x11_present.h"
#include "platform/emulated/machine.h"
#include "vesa/framebuffer.h"

namespace {

struct Sdl {
  SDL_Window* window = nullptr;
  std::string error;

  explicit Sdl(int scale) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // An X server that has just seen its last client go resets itself
    // and takes no connection for a moment.
    bool started = false;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
      started = SDL_Init(SDL_INIT_VIDEO) == 0;
      if (!started) SDL_Delay(50);
    }
    if (!started) {
      error = SDL_GetError();
      return;
    }
    window = SDL_CreateWindow("bench", 0, 0, 640 * scale, 480 * scale, 0);
    if (!window) error = SDL_GetError();
  }
  ~Sdl() {
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// The surface shows the visible 640 x 480 of video memory, each pixel
// `scale` x `scale` (RGB565 widened as SDL widens it).
bool SurfaceMatches(SDL_Surface* surface, const host::FrameSource& source, int scale) {
  const uint8_t* memory = machine::VideoMemory().data() + source.offset;
  for (int y = 0; y < 480 * scale; ++y) {
    for (int x = 0; x < 640 * scale; ++x) {
      uint16_t v;
      std::memcpy(&v, memory + size_t(y / scale) * source.pitch + size_t(x / scale) * 2, 2);
      uint32_t shown;
      std::memcpy(&shown, static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch + size_t(x) * 4, 4);
      Uint8 r, g, b;
      SDL_GetRGB(shown, surface->format, &r, &g, &b);
      if ((r >> 3) != (v >> 11) || (g >> 2) != ((v >> 5) & 63) || (b >> 3) != (v & 31)) return false;
    }
  }
  return true;
}

bool StartScrolledScreen(benchmark::State& state) {
  if (!bench::StartTankfieldScreen(state)) return false;
  game::DrawTerrain(0, 0, 119, 70);
  vesa::SetDisplayStart(300, 60);  // a scrolled view, as in play
  return true;
}

host::FrameSource DirectSource(benchmark::State& state) {
  host::FrameSource source = host::ChooseFrameSource(machine::Display(), machine::VideoMemory().size());
  if (!source.direct || source.format != SDL_PIXELFORMAT_RGB565 || source.width != 640 || source.height != 480) {
    state.SkipWithError("mode 111h does not go straight from video memory as RGB565");
  }
  return source;
}

// How a benchmark of the back-end's present sends its frames.
enum class Way {
  kApart,       // the back-end's present, frames apart as in play
  kBackToBack,  // the same, each frame right after the last
  kSdlSurface,  // SDL's window surface and SDL_UpdateWindowSurfaceRects
};

// Between two frames of the program lie 16.7 ms of emulation, in which the
// X server copies the last frame on another processor (0.1 to 0.3 ms).
// Frames 2 ms apart, untimed, leave the server that time; whatever the
// present still waits for is timed.
void BetweenFrames(benchmark::State& state) {
  state.PauseTiming();
  timespec gap{0, 2000000};
  nanosleep(&gap, nullptr);
  state.ResumeTiming();
}

// The back-end's present of a frame that changed everywhere (a scroll):
// frame source, comparison with the last frame kept, waiting until the
// server has read the last frame out of the shared image (none: SDL's
// surface), drawing into it, and the changed lines sent to the display
// (SDL's surface: and waiting until the server has taken them).
void PresentFrame(benchmark::State& state, Way way) {
  const int scale = static_cast<int>(state.range(0));
  if (!StartScrolledScreen(state)) return;
  Sdl sdl(scale);
  host::X11Present* own = sdl.window && way != Way::kSdlSurface ? host::OpenX11Present(sdl.window) : nullptr;
  bool fresh = true;
  SDL_Surface* surface = own ? host::X11PresentSurface(own, fresh) : sdl.window ? SDL_GetWindowSurface(sdl.window)
                                                                                : nullptr;
  if (!surface) {
    state.SkipWithError(("SDL: " + sdl.error + SDL_GetError()).c_str());
    host::CloseX11Present(own);
    bench::StopTankfieldScreen();
    return;
  }
  host::FrameSource source = DirectSource(state);
  machine::Picture scanOut;
  host::FrameCopy previous;
  host::SurfaceFrame frame;
  frame.placement = host::PlacePicture(surface->w, surface->h, 640, 480, false);
  std::vector<SDL_Rect> rects;
  auto present = [&] {
    source = host::ChooseFrameSource(machine::Display(), machine::VideoMemory().size());
    const uint8_t* pixels = host::FramePixels(source, scanOut);
    int first = 0, last = -1;
    host::ForgetFrame(previous);  // every frame counts as changed, the copy made as there
    host::FrameChanged(previous, pixels, 1280, 480, size_t(source.pitch), first, last);
    rects.clear();
    if (own) {
      surface = host::X11PresentSurface(own, fresh);
      host::DrawToSurface(frame, source, pixels, first, last, fresh, surface, rects);
      host::X11PresentRects(own, rects.data(), static_cast<int>(rects.size()));
    } else {
      host::DrawToSurface(frame, source, pixels, first, last, fresh, surface, rects);
      SDL_UpdateWindowSurfaceRects(sdl.window, rects.data(), static_cast<int>(rects.size()));
    }
    fresh = false;
  };
  present();
  if (own) host::X11PresentWait(own);
  if (frame.placement.scale != scale || !SurfaceMatches(surface, source, scale)) {
    state.SkipWithError("the picture drawn differs from video memory");
  }
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + (own ? " own shared image" : " SDL window surface"));
  for (auto _ : state) {
    present();
    if (way != Way::kBackToBack) BetweenFrames(state);
  }
  // The server's last copy belongs to the last frame.
  if (own) host::X11PresentWait(own);
  host::CloseX11Present(own);
  host::FreeSurfaceFrame(frame);
  bench::StopTankfieldScreen();
}

void BM_PresentFrame(benchmark::State& state) { PresentFrame(state, Way::kApart); }
BENCHMARK(BM_PresentFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PresentFrameBackToBack(benchmark::State& state) { PresentFrame(state, Way::kBackToBack); }
BENCHMARK(BM_PresentFrameBackToBack)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PresentFrameSdlSurface(benchmark::State& state) { PresentFrame(state, Way::kSdlSurface); }
BENCHMARK(BM_PresentFrameSdlSurface)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same frame through SDL's software renderer, scaled by SDL.
void BM_PresentFrameSdlRenderer(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  if (!StartScrolledScreen(state)) return;
  Sdl sdl(scale);
  SDL_Renderer* renderer = sdl.window ? SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    state.SkipWithError(("SDL: " + sdl.error + SDL_GetError()).c_str());
    bench::StopTankfieldScreen();
    return;
  }
  host::FrameSource source = DirectSource(state);
  SDL_Texture* texture = SDL_CreateTexture(renderer, source.format, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  machine::Picture scanOut;
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + " software renderer");
  for (auto _ : state) {
    source = host::ChooseFrameSource(machine::Display(), machine::VideoMemory().size());
    const uint8_t* pixels = host::FramePixels(source, scanOut);
    SDL_UpdateTexture(texture, nullptr, pixels, source.pitch);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  bench::StopTankfieldScreen();
}
BENCHMARK(BM_PresentFrameSdlRenderer)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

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
