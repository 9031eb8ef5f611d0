// One hlstest mode screen: mode set, drawing page 0, title, instruction,
// frames and the 256 x 256 HLS field, in the 640 x 480 modes 110h
// (15 bits), 111h (16 bits) and 112h (24 bits). The harness checks the field against the HLS model and the
// frame's corner against white.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "hlstest/hlstest.h"
#include "vesa/framebuffer.h"
#include "vesa/hls.h"
#include "vesa/modes.h"

namespace {

bool FieldIsRight() {
  for (int hue = 0; hue < 256; hue += 15) {
    for (int lightness = 0; lightness < 256; lightness += 17) {
      uint8_t r = 0, g = 0, b = 0;
      vesa::GetPixelRGB(uint16_t(hue + 1), uint16_t(lightness + 50), r, g, b);
      if (r != vesa::HlsRed(uint8_t(hue), uint8_t(lightness), 255) ||
          g != vesa::HlsGreen(uint8_t(hue), uint8_t(lightness), 255) ||
          b != vesa::HlsBlue(uint8_t(hue), uint8_t(lightness), 255)) {
        return false;
      }
    }
  }
  uint8_t r = 0, g = 0, b = 0;
  vesa::GetPixelRGB(0, 49, r, g, b);
  return r == vesa::RedMax && g == vesa::GreenMax && b == vesa::BlueMax;
}

void BM_HlsModeScreen(benchmark::State& state) {
  if (!bench::PowerOnDriver(state)) return;
  const uint16_t mode = uint16_t(state.range(0));
  if (!vesa::Catalogue.Present[mode - 0x100]) {
    state.SkipWithError("the adapter does not offer the mode");
    return;
  }
  hlstest::DrawModeScreen(mode);
  if (!FieldIsRight()) {
    state.SkipWithError("the HLS field or its frame is wrong");
    return;
  }
  for (auto _ : state) hlstest::DrawModeScreen(mode);
  state.counters["s_per_field_px"] =
      benchmark::Counter(65536.0 * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HlsModeScreen)->Arg(0x110)->Arg(0x111)->Arg(0x112)->Unit(benchmark::kMillisecond);

}  // namespace
