// Video capture: one retrace's 640 x 480 picture of the tankfield terrain
// added to an APNG (host/outputs/apng.h), as the recording does it at
// every retrace. Three kinds of frame: the view scrolled by a pixel (every
// pixel changes, the worst case), the gun's trajectory drawn (a rectangle
// of a few thousand changed pixels, typical of aiming and firing), and the
// same picture again (a game at rest). Level 1 is the window's (hotkey)
// compression, level 6 the script's. The scan-out itself is
// BM_ScanOutFrame. Bytes per frame are reported beside the time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/render.h"
#include "host/outputs/apng.h"
#include "platform/emulated/machine.h"
#include "vesa/framebuffer.h"

namespace {

enum Kind { kScroll = 0, kAim = 1, kRest = 2 };

// The view at (x, 0) of the whole drawing area.
machine::Picture View(const machine::Picture& area, int x) {
  machine::Picture view{640, 480, std::vector<uint8_t>(640 * 480 * 3)};
  for (int y = 0; y < 480; ++y) {
    std::copy_n(&area.rgb[(size_t(y) * area.width + x) * 3], 640 * 3, &view.rgb[size_t(y) * 640 * 3]);
  }
  return view;
}

// A rainbow arc over the view, different at every step, as aiming draws.
void DrawArc(machine::Picture& view, int step) {
  for (int x = 100; x < 560; ++x) {
    const int t = x - 100;
    const int y = 400 - (t * (460 - t)) / (180 + step % 40);
    if (y < 0 || y >= 480) continue;
    uint8_t* p = &view.rgb[(size_t(y) * 640 + x) * 3];
    p[0] = uint8_t(t * 3);
    p[1] = uint8_t(255 - t);
    p[2] = uint8_t(t * 7);
  }
}

void BM_CaptureFrame(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const int level = int(state.range(1));
  if (!bench::StartTankfieldScreen(state)) return;
  game::DrawTerrain(0, 0, 119, 70);
  machine::Picture area;
  machine::ScanOutArea(area, vesa::PageOrigin, uint32_t{vesa::MaxX} + 1, uint32_t{vesa::MaxY} + 1);
  bench::StopTankfieldScreen();
  std::vector<machine::Picture> frames;
  for (int i = 0; i < 64; ++i) {
    frames.push_back(View(area, kind == kScroll ? i : 0));
    if (kind == kAim) DrawArc(frames.back(), i);
  }
  // Nothing is left: the spool has no name, and the file is never finished.
  const std::string name = "capture-bench-" + std::to_string(getpid()) + ".png";
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  host::ApngStream stream;
  std::string error;
  if (!host::ApngBegin(stream, path, error, level)) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const machine::Picture& frame = frames[kind == kRest ? 0 : i++ % frames.size()];
    if (!host::ApngAddFrame(stream, frame, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(double(stream.spoolBytes) / double(std::max<uint64_t>(1, stream.retraces)));
  host::ApngAbandon(stream);
}
BENCHMARK(BM_CaptureFrame)
    ->ArgNames({"kind", "level"})
    ->Args({kScroll, 1})
    ->Args({kScroll, 6})
    ->Args({kAim, 1})
    ->Args({kAim, 6})
    ->Args({kRest, 6})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
