// The start-up of tankfield to its first loop iteration, as a whole
// process: build/game/tankfield --headless with a script that presses Esc
// and one more key at the first retrace, so that the program ends right
// after its start-up (first loop iteration, shut-down, final key). The
// median of 10 runs is the figure. The in-process steps of the start-up
// are measured on their own beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/imageset.h"
#include "game/render.h"
#include "game/terrain.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

extern char** environ;

namespace {

std::string EscScript() {
  const std::string path = bench::BinaryDir() + "/bench/startup_esc.txt";
  std::ofstream(path) << "key esc\nkey enter\n";
  return path;
}

// Runs the program once; its exit status, or -1 when it could not start.
int RunTankfield(const std::string& program, const std::string& script) {
  std::vector<std::string> args = {program, "--headless", "--seed", "1", "--script", script};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_TankfieldStartupProcess(benchmark::State& state) {
  const std::string program = bench::BinaryDir() + "/game/tankfield";
  const std::string script = EscScript();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int code = RunTankfield(program, script);
    const auto t1 = std::chrono::steady_clock::now();
    if (code != 0) {
      state.SkipWithError(("tankfield ended with " + std::to_string(code)).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_TankfieldStartupProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------- steps of the start-up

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
