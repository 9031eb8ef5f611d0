// The start-up of tankfield to its first loop iteration, as a whole
// process: build/bin/tankfield --headless with a script that presses Esc
// and one more key at the first retrace, so that the program ends right
// after its start-up (first loop iteration, shut-down, final key). The
// median of 10 runs is the figure. The in-process steps of the start-up
// are measured on their own beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/tankfield_process.h"
#include "game/imageset.h"
#include "game/render.h"
#include "game/tankfield.h"
#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace {

void BM_TankfieldStartupProcess(benchmark::State& state) {
  const std::string script = bench::WriteScript("startup_esc.txt", "key esc\nkey enter\n");
  double cpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int code = bench::RunTankfield(script, cpu);
    const auto t1 = std::chrono::steady_clock::now();
    if (code != 0) {
      state.SkipWithError(("tankfield ended with " + std::to_string(code)).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // The child's own processor time, less sensitive to a busy machine.
  state.counters["child_cpu_ms"] = cpu * 1e3;
}
BENCHMARK(BM_TankfieldStartupProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// The same process run against a C++ "hello" process, one after the other
// in every iteration; the ratio of the medians is the figure, the median
// of the iterations' ratios beside it.
void BM_TankfieldStartupAgainstHello(benchmark::State& state) {
  const std::string script = bench::WriteScript("startup_esc.txt", "key esc\nkey enter\n");
  std::vector<double> hello, tankfield;
  for (auto _ : state) {
    double cpu = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int helloCode = bench::RunHello(cpu);
    const auto t1 = std::chrono::steady_clock::now();
    const int code = bench::RunTankfield(script, cpu);
    const auto t2 = std::chrono::steady_clock::now();
    if (helloCode != 0 || code != 0) {
      state.SkipWithError(("hello ended with " + std::to_string(helloCode) + ", tankfield with " +
                           std::to_string(code)).c_str());
      return;
    }
    hello.push_back(std::chrono::duration<double>(t1 - t0).count());
    tankfield.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(tankfield.back());
  }
  // Also the median of each iteration's own ratio: the two runs of an
  // iteration follow each other, so a machine whose speed drifts (a shared
  // one) moves both alike.
  std::vector<double> paired;
  for (size_t i = 0; i < hello.size(); ++i) paired.push_back(tankfield[i] / hello[i]);
  std::sort(paired.begin(), paired.end());
  std::sort(hello.begin(), hello.end());
  std::sort(tankfield.begin(), tankfield.end());
  const double h = hello[hello.size() / 2], t = tankfield[tankfield.size() / 2];
  state.counters["hello_ms"] = h * 1e3;
  state.counters["tankfield_ms"] = t * 1e3;
  state.counters["ratio"] = t / h;
  state.counters["ratio_paired"] = paired[paired.size() / 2];
}
BENCHMARK(BM_TankfieldStartupAgainstHello)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

// ------------------------------------------------- steps of the start-up

// The same run inside this process: power-on, Esc and Enter waiting in
// the keyboard buffer, the driver's start-up and the program, which ends
// at its first loop iteration. What the process run costs beyond this is
// the host executable's loading (dynamic libraries) and its exit.
void BM_TankfieldStartupInProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!bench::PowerOnDriver(state)) return;
    machine::PushKey(27, 0x01);
    machine::PushKey(13, 0x1C);
    game::TankfieldProgram();
  }
  if (!machine::Display().textMode) state.SkipWithError("tankfield did not return to text mode");
}
BENCHMARK(BM_TankfieldStartupInProcess)->Unit(benchmark::kMillisecond);

void BM_PowerOn(benchmark::State& state) {
  for (auto _ : state) {
    if (!bench::PowerOnDriver(state)) return;
  }
}
BENCHMARK(BM_PowerOn)->Unit(benchmark::kMicrosecond);

void BM_SetMode111(benchmark::State& state) {
  if (!bench::PowerOnDriver(state)) return;
  for (auto _ : state) vesa::SetMode(0x111, false);
  if (vesa::CurrentMode != 0x111) state.SkipWithError("mode 111h was not set");
}
BENCHMARK(BM_SetMode111)->Unit(benchmark::kMicrosecond);

void BM_LoadImageSet(benchmark::State& state) {
  if (!bench::PowerOnDriver(state)) return;
  vesa::SetMode(0x111, false);
  for (auto _ : state) {
    game::LoadImageSet();
    state.PauseTiming();
    game::ReleaseImageSet();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadImageSet)->Unit(benchmark::kMicrosecond);

void BM_GenerateTerrain(benchmark::State& state) {
  if (!bench::PowerOnDriver(state)) return;
  pc::Randomize();
  for (auto _ : state) {
    game::GenerateTerrain();
    state.PauseTiming();
    game::ReleaseTerrain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GenerateTerrain)->Unit(benchmark::kMicrosecond);

}  // namespace
