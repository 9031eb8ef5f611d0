// The signals the host handles (host/ending_signals.h), in a headless run
// of the built program: every ending signal of the table ends the run at
// the next retrace, the video recording the script began finished and
// written whole, with exit code 128 + N; a signal ignored at the start
// stays ignored. (The window's side: tests/host_window_record_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/ending_signals.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

// The script: a recording begun at retrace 3, a shot that says the run has
// got there, then an hour of waiting the signal cuts short.
const char* const kScript =
    "wait 3\nrecord video.png\nwait 2\nshot ready.png\nwait 216000\nkey esc\nwait 2\nkey enter\n";

// tankfield --headless --seed 1 --script s.txt in `dir` (standard error to
// stderr.txt), with `ignored` ignored from the start (0: none).
pid_t StartTankfield(const fs::path& dir, int ignored = 0) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("stderr.txt", "w", stderr)) _exit(99);
    if (ignored != 0) signal(ignored, SIG_IGN);
    const std::string program = testing_support::BinaryDir() + "/bin/tankfield";
    execl(program.c_str(), program.c_str(), "--headless", "--seed", "1", "--script", "s.txt",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  return pid;
}

// Waits (at most 30 s) until the run has taken its shot.
bool Ready(const fs::path& dir) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(dir / "ready.png")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A whole animated PNG: signature, animation chunk, the end chunk last.
bool WholeApng(const fs::path& path) {
  const std::string bytes = ReadText(path);
  return bytes.size() > 100 && bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 &&
         bytes.find("acTL") != std::string::npos && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// The folder holds the script, the shot, the recording and stderr.txt,
// and nothing else (no temporary file).
std::vector<std::string> Others(const fs::path& dir) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "s.txt" && name != "ready.png" && name != "video.png" && name != "stderr.txt") {
      others.push_back(name);
    }
  }
  return others;
}

TEST(EndingSignals, EachEndsAHeadlessRunWithItsRecordingWritten) {
  testing_support::TempDataDir root("ending_signals", true);
  struct Run {
    const host::HandledSignal* handled;
    fs::path dir;
    pid_t pid;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < host::kHandledSignalCount; ++i) {
    const host::HandledSignal& handled = host::kHandledSignals[i];
    if (handled.effect != host::SignalEffect::kEndsTheRun) continue;
    const fs::path dir = root / handled.name;
    fs::create_directories(dir);
    root.Write(std::string(handled.name) + "/s.txt", kScript);
    runs.push_back({&handled, dir, StartTankfield(dir)});
  }
  ASSERT_EQ(runs.size(), 9u);
  for (const Run& run : runs) {
    if (Ready(run.dir)) kill(run.pid, run.handled->number);
  }
  for (const Run& run : runs) {
    SCOPED_TRACE(run.handled->name);
    int status = 0;
    waitpid(run.pid, &status, 0);
    const std::string errors = ReadText(run.dir / "stderr.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + run.handled->number)
        << status << "\n" << errors;
    EXPECT_NE(errors.find("tankfield: recording still running at the end; finished and written: 'video.png'"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(std::string("tankfield: stopped by ") + run.handled->name + " at retrace "),
              std::string::npos)
        << errors;
    EXPECT_TRUE(WholeApng(run.dir / "video.png"));
    EXPECT_EQ(Others(run.dir), std::vector<std::string>{});
  }
}

TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  testing_support::TempDataDir dir("ending_signals");
  dir.Write("s.txt", kScript);
  const pid_t pid = StartTankfield(dir.path(), SIGHUP);
  ASSERT_TRUE(Ready(dir.path()));
  kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running after SIGHUP";
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_TRUE(WholeApng(dir / "video.png"));
}

}  // namespace
