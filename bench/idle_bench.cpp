// Long headless runs that mostly wait: tankfield --headless with a script
// that waits 60 retraces, and one that waits 600, in its idle main loop
// (no button, no key) before Esc and the final key. Both run in every
// iteration, one after the other, and the figure is the ratio of the
// 600-retrace run to the 60-retrace one (wall time; the children's
// processor time beside it). Beside the whole processes, the same idle
// loop inside this process gives the cost of one idle retrace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/tankfield_process.h"
#include "game/tankfield.h"
#include "platform/emulated/machine.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : (v[(n - 1) / 2] + v[n / 2]) / 2;
}

std::string IdleScript(int retraces) {
  return bench::WriteScript("idle_" + std::to_string(retraces) + ".txt",
                            "wait " + std::to_string(retraces) + "\nkey esc\nkey enter\n");
}

void BM_TankfieldIdleProcess(benchmark::State& state) {
  const std::string shortRun = IdleScript(60), longRun = IdleScript(600);
  std::vector<double> wallShort, wallLong, cpuShort, cpuLong;
  for (auto _ : state) {
    double cpu[2] = {0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    const int codeShort = bench::RunTankfield(shortRun, cpu[0]);
    const auto t1 = std::chrono::steady_clock::now();
    const int codeLong = bench::RunTankfield(longRun, cpu[1]);
    const auto t2 = std::chrono::steady_clock::now();
    if (codeShort != 0 || codeLong != 0) {
      state.SkipWithError(("tankfield ended with " + std::to_string(codeShort) + " and " +
                           std::to_string(codeLong)).c_str());
      return;
    }
    wallShort.push_back(Seconds(t0, t1));
    wallLong.push_back(Seconds(t1, t2));
    cpuShort.push_back(cpu[0]);
    cpuLong.push_back(cpu[1]);
    state.SetIterationTime(Seconds(t0, t2));
  }
  state.counters["ms_60"] = Median(wallShort) * 1e3;
  state.counters["ms_600"] = Median(wallLong) * 1e3;
  state.counters["ratio"] = Median(wallLong) / Median(wallShort);
  state.counters["cpu_ratio"] = Median(cpuLong) / std::max(Median(cpuShort), 1e-6);
}
BENCHMARK(BM_TankfieldIdleProcess)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------- in this process

int retracesToWait = 0;

// Esc and the final key at the given retrace, as the script runner does.
void PressEscAtTheEnd() {
  if (machine::Retraces() == uint64_t(retracesToWait)) {
    machine::PushKey(27, 0x01);
    machine::PushKey(13, 0x1C);
  }
}

// One idle retrace of the main loop: the run with 600 retraces less the run
// with 60, over 540, both from power-on to the program's end.
void BM_TankfieldIdleRetrace(benchmark::State& state) {
  double spent[2] = {0, 0};
  for (auto _ : state) {
    double run[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (!bench::PowerOnDriver(state)) return;
      retracesToWait = i == 0 ? 60 : 600;
      machine::SetRetraceHook(PressEscAtTheEnd);
      const auto t0 = std::chrono::steady_clock::now();
      game::TankfieldProgram();
      const auto t1 = std::chrono::steady_clock::now();
      machine::SetRetraceHook(nullptr);
      run[i] = Seconds(t0, t1);
      spent[i] += run[i];
    }
    state.SetIterationTime(run[0] + run[1]);
  }
  const double n = double(std::max<int64_t>(int64_t(state.iterations()), 1));
  state.counters["run_60_ms"] = spent[0] / n * 1e3;
  state.counters["run_600_ms"] = spent[1] / n * 1e3;
  state.counters["idle_retrace_us"] = (spent[1] - spent[0]) / n / 540 * 1e6;
  state.counters["ratio"] = spent[1] / spent[0];
}
BENCHMARK(BM_TankfieldIdleRetrace)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
