// ClearScreen of the 1560 x 601 virtual screen through the driver against
// filling the same 1560 x 601 x 2 bytes of a plain buffer. The harness
// checks that the driver's clear leaves every pixel of the area in the
// packed colour. Beside it, the video BIOS's own clear: a mode set
// (int 10h AX=4F02h without bit 15) headless and as in a window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace {

constexpr int kWidth = 1560;
constexpr int kRows = 601;

bool StartVirtualScreen(benchmark::State& state) {
  if (!bench::PowerOnDriver(state)) return false;
  if (!vesa::SetMode(0x111, false) || vesa::SetScanLineLength(kWidth) != kWidth) {
    state.SkipWithError("mode 111h with a 1560-pixel line could not be set");
    return false;
  }
  vesa::MaxY = kRows - 1;
  return true;
}

// Every pixel of the area holds `value`.
bool AreaHolds(uint16_t value) {
  const auto memory = machine::VideoMemory();
  for (size_t at = 0; at < size_t{kWidth} * kRows * 2; at += 2) {
    if (uint16_t(memory[at] | (memory[at + 1] << 8)) != value) return false;
  }
  return true;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Colour 0 (what tankfield clears with) against memset; any other colour
// against a fill of its packed word.
void BM_ClearScreen(benchmark::State& state) {
  if (!StartVirtualScreen(state)) return;
  const uint16_t r = uint16_t(state.range(0)), g = uint16_t(state.range(1)), b = uint16_t(state.range(2));
  const uint16_t packed = uint16_t((r << 11) | (g << 5) | b);
  vesa::ClearScreen(uint16_t(r ^ 1), g, b);
  vesa::ClearScreen(r, g, b);
  if (!AreaHolds(packed)) {
    state.SkipWithError("ClearScreen left a pixel of another colour");
    return;
  }
  std::vector<uint16_t> plain(size_t{kWidth} * kRows);
  double driver = 0, fill = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    vesa::ClearScreen(r, g, b);
    const auto t1 = std::chrono::steady_clock::now();
    if (packed == 0) {
      std::memset(plain.data(), 0, plain.size() * 2);
    } else {
      std::fill(plain.begin(), plain.end(), packed);
    }
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    driver += Seconds(t0, t1);
    fill += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["driver_us"] = driver * 1e6 / double(state.iterations());
  state.counters["fill_us"] = fill * 1e6 / double(state.iterations());
  state.counters["ratio"] = driver / fill;
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kRows * 2);
}
BENCHMARK(BM_ClearScreen)
    ->Args({0, 0, 0})
    ->Args({31, 63, 31})
    ->ArgNames({"r", "g", "b"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ mode sets

// Mode 111h through the BIOS alone (int 10h AX=4F02h), clearing.
bool SetMode111() {
  pc::Registers regs;
  regs.ax = 0x4F02;
  regs.bx = 0x111;
  pc::Intr(0x10, regs);
  return regs.ax == 0x004F;
}

// Every byte of the installed video memory reads zero.
bool MemoryCleared() {
  const auto memory = machine::VideoMemory();
  return std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0; });
}

// The cost of one clearing mode set: right after power-on (text mode, no
// window ever reached video memory: `drawn` 0; the first mode set of a
// run) or over a 640 x 480 screen the driver has filled (`drawn` 1), headless (`window` 0) or with the
// video memory handed to the host as the window's frame source does it
// every frame (`window` 1). Each iteration powers on anew; only the mode
// set is timed. The harness checks that the mode set left all 16 MB zero.
void BM_ModeSetClear(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  const bool drawn = state.range(1) != 0;
  double total = 0;
  for (auto _ : state) {
    if (!bench::PowerOnDriver(state)) return;
    if (window) machine::VideoMemory();
    if (drawn) {
      // Drawn twice with a mode set between, so that what the screen
      // reached is in memory already, as in a program's later mode sets.
      for (int pass = 0; pass < 2; ++pass) {
        vesa::SetMode(0x111, false);
        vesa::ClearScreen(31, 63, 31);
      }
      if (window) machine::VideoMemory();
    }
    const auto t0 = std::chrono::steady_clock::now();
    const bool set = SetMode111();
    const auto t1 = std::chrono::steady_clock::now();
    if (!set) {
      state.SkipWithError("mode 111h could not be set");
      return;
    }
    total += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
  }
  if (!MemoryCleared()) {
    state.SkipWithError("the mode set left a byte that is not zero");
    return;
  }
  state.counters["mode_set_us"] = total * 1e6 / double(state.iterations());
}
BENCHMARK(BM_ModeSetClear)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"window", "drawn"})
    ->Iterations(500)  // a fixed count: headless, the timed part is tens of nanoseconds
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
