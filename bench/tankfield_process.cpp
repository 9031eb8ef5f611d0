/*
 * Runs programs as child processes for the benchmarks and measures their CPU time; the two named
 * runners just build argument lists for RunProcess, which spawns, waits and reads the usage.
 */
#include "bench/tankfield_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

namespace bench {

std::string WriteScript(const std::string& name, const std::string& lines) {
  const std::string path = BinaryDir() + "/bench/" + name;
  // The temporary stream closes at the end of this statement, so the text is flushed before a
  // child opens the path.
  std::ofstream(path) << lines;
  return path;
}

int RunTankfield(const std::string& script, double& cpuSeconds) {
  return RunProcess({BinaryDir() + "/bin/tankfield", "--headless", "--seed", "1", "--script", script}, cpuSeconds);
}

int RunHello(double& cpuSeconds) { return RunProcess({BinaryDir() + "/bench/bench_hello"}, cpuSeconds); }

int RunProcess(std::vector<std::string> args, double& cpuSeconds) {
  const std::string program = args.at(0);
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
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
  rusage usage{};
  // wait4 reports this one child's usage, where RUSAGE_CHILDREN would add up earlier runs.
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  // Seconds 1 and 0 with microseconds 700000 and 600000 give 2.3.
  cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
