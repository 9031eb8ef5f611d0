// The benchmarks' entry: Google Benchmark's usual command line, and a
// non-zero exit when any benchmark's own check failed (SkipWithError), so
// that a quick run in CI catches a driver that paints other pixels.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

namespace {

class CheckingReporter : public benchmark::ConsoleReporter {
 public:
  int failures = 0;
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++failures;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colours only on a terminal.
  CheckingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                           : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failures != 0) {
    std::fprintf(stderr, "%d benchmark(s) failed their checks\n", reporter.failures);
    return 1;
  }
  return 0;
}
