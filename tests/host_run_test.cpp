// host::Run with small stand-in programs: when script commands reach the
// PC, the stop after the linger, exit codes, shots and their determinism.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/outputs/png.h"
#include "host/scripts/script.h"
#include "host/scripts/script_runner.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test's files.
class HostRun : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  std::string WriteScript(const std::string& text) {
    std::string path = Path("script.txt");
    std::ofstream(path) << text;
    return path;
  }

  // Run `entry` headless with these extra arguments; stderr is kept.
  int Run(void (*entry)(), std::vector<std::string> args) {
    args.insert(args.begin(), {"prog", "--headless"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    host::Program program{"prog", "1.0", entry, {}};
    testing::internal::CaptureStderr();
    int code = host::Run(static_cast<int>(args.size()), argv.data(), program);
    stderr_ = testing::internal::GetCapturedStderr();
    return code;
  }

  // Kept for a look when the test fails.
  testing_support::TempDataDir dir_{"host_run", true};
  std::string stderr_;
};

// What the key logger saw: each character and the retrace it came at.
std::vector<std::pair<int, uint64_t>> keysSeen;

// Reads keys until 'q'.
void KeyLogger() {
  for (;;) {
    if (!pc::KeyPressed()) continue;
    uint8_t c = pc::ReadKey();
    keysSeen.emplace_back(c, host::PlayerRetraces());
    if (c == 'q') return;
  }
}

// Runs until stopped.
void Spinner() {
  for (;;) pc::KeyPressed();
}

void ExitSeven() { pc::DosExit(7); }

TEST_F(HostRun, CommandsRunAtTheRetracesTheirWaitsGive) {
  keysSeen.clear();
  std::string script = WriteScript(
      "key a      # retrace 1\n"
      "wait 3\n"
      "key b      # retrace 4\n"
      "wait 0\n"
      "key up     # retrace 4, extended: 0 then 48h\n"
      "wait 1\n"
      "key q      # retrace 5\n");
  EXPECT_EQ(Run(KeyLogger, {"--script", script}), 0) << stderr_;
  std::vector<std::pair<int, uint64_t>> expected = {
      {'a', 1}, {'b', 4}, {0, 4}, {0x48, 4}, {'q', 5}};
  EXPECT_EQ(keysSeen, expected);
}

// Keys beyond the 15 the BIOS buffer holds wait for room, and the script
// with them: a press after the keys reaches the PC once the last key is in.
TEST_F(HostRun, KeysBeyondTheBiosBufferWaitForRoom) {
  keysSeen.clear();
  std::string script;
  const std::string typed = "abcdefghijklmnoprstuvwxyz01234";  // 30 keys in a row, no q
  for (char c : typed) script += std::string("key ") + c + "\n";
  script += "wait 1\nkey q\n";
  EXPECT_EQ(Run(KeyLogger, {"--script", WriteScript(script)}), 0) << stderr_;
  std::string got;
  for (const auto& [c, at] : keysSeen) got += static_cast<char>(c);
  EXPECT_EQ(got, typed + "q");
  ASSERT_EQ(keysSeen.size(), typed.size() + 1);
  // 15 a retrace: the logger reads them all between two retraces.
  EXPECT_EQ(keysSeen[14].second, 1u);
  EXPECT_EQ(keysSeen[15].second, 2u);
  EXPECT_EQ(keysSeen[29].second, 2u);
  EXPECT_EQ(keysSeen[30].second, 3u);  // the wait counts from the last key's retrace
}

// A program that reads no keys: the 16th waits, and a headless run stops
// after the linger as one whose script ended, naming the line.
TEST_F(HostRun, AKeyThatNeverFindsRoomStopsAHeadlessRunAfterTheLinger) {
  std::string script;
  for (int i = 0; i < 16; ++i) script += "key a\n";
  EXPECT_EQ(Run(Spinner, {"--linger", "5", "--script", WriteScript(script)}), host::kExitLingered);
  EXPECT_EQ(host::PlayerRetraces(), 6u);
  EXPECT_NE(stderr_.find("prog: script line 16: the key waited 5 retraces for room in the keyboard buffer; stopped"),
            std::string::npos)
      << stderr_;
}

// The mouse driver's button state and motion, as the program reads them.
std::vector<std::pair<uint16_t, uint64_t>> buttonsSeen;
int16_t motionSeen = 0;

void ButtonWatcher() {
  pc::Registers regs;
  regs.ax = 0x00;
  pc::Intr(0x33, regs);
  uint16_t last = 0;
  while (buttonsSeen.size() < 2) {
    regs = {};
    regs.ax = 0x03;
    pc::Intr(0x33, regs);
    if (regs.bx != last) {
      last = regs.bx;
      buttonsSeen.emplace_back(last, host::PlayerRetraces());
      regs = {};
      regs.ax = 0x0B;
      pc::Intr(0x33, regs);
      if (motionSeen == 0) motionSeen = static_cast<int16_t>(regs.cx);
    }
  }
}

TEST_F(HostRun, ButtonsAndMotionReachTheMouseDriver) {
  buttonsSeen.clear();
  motionSeen = 0;
  std::string script = WriteScript(
      "wait 2\n"
      "move 8 0\n"
      "press left\n"
      "press right\n"
      "wait 3\n"
      "release left\n"
      "release right\n");
  EXPECT_EQ(Run(ButtonWatcher, {"--script", script}), 0) << stderr_;
  std::vector<std::pair<uint16_t, uint64_t>> expected = {{3, 3}, {0, 6}};
  EXPECT_EQ(buttonsSeen, expected);
  EXPECT_EQ(motionSeen, 8);
}

struct LingerCase {
  const char* script;  // empty: no script
  std::vector<std::string> args;
  uint64_t stoppedAt;  // retrace
  const char* message;
};

class HostLinger : public HostRun, public testing::WithParamInterface<LingerCase> {};

TEST_P(HostLinger, StopsWith124AfterTheLinger) {
  std::vector<std::string> args = GetParam().args;
  if (*GetParam().script) {
    args.push_back("--script");
    args.push_back(WriteScript(GetParam().script));
  }
  EXPECT_EQ(Run(Spinner, args), host::kExitLingered);
  EXPECT_EQ(host::PlayerRetraces(), GetParam().stoppedAt);
  EXPECT_NE(stderr_.find(GetParam().message), std::string::npos) << stderr_;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLinger,
    testing::Values(
        LingerCase{"wait 10\n", {"--linger", "5"}, 16,
                   "prog: still running 5 retraces after the script ended; stopped"},
        LingerCase{"key a\n", {"--linger", "0"}, 1,
                   "still running 0 retraces after the script ended; stopped"},
        LingerCase{"wait 2\nkey a\n", {}, 603,
                   "still running 600 retraces after the script ended; stopped"},
        LingerCase{"", {"--linger", "30"}, 31,
                   "prog: still running 30 retraces after start (no script); stopped"}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.message);
    });

TEST_F(HostRun, TheProgramsOwnExitCodeComesBack) {
  EXPECT_EQ(Run(ExitSeven, {}), 7);
}

TEST_F(HostRun, ABadScriptLineExits65BeforeTheProgramRuns) {
  keysSeen.clear();
  std::string script = WriteScript("key a\nwait 1\nkey nosuch\n");
  EXPECT_EQ(Run(KeyLogger, {"--script", script}), host::kExitBadScript);
  EXPECT_NE(stderr_.find(host::EchoName(script) + ":3: unknown key 'nosuch'"), std::string::npos) << stderr_;
  EXPECT_TRUE(keysSeen.empty());
}

// ------------------------------------------------ hostile input files

// What stands under an input file's name.
enum class Input { kMissing, kFolder, kProcMem, kDevZero, kLonelyFifo, kUnreadable, kDanglingLink };

struct InputCase {
  const char* name;
  Input input;
};

class HostInput : public HostRun, public testing::WithParamInterface<std::tuple<const char*, InputCase>> {
 protected:
  // The path of an input file of the case's kind.
  std::string Make(Input input) {
    const std::string path = Path("input");
    switch (input) {
      case Input::kMissing: return path;
      case Input::kFolder: fs::create_directory(path); return path;
      case Input::kProcMem: return "/proc/self/mem";
      case Input::kDevZero: return "/dev/zero";
      case Input::kLonelyFifo: EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); return path;
      case Input::kUnreadable: std::ofstream(path) << "wait 1\n"; fs::permissions(path, fs::perms::none); return path;
      case Input::kDanglingLink: fs::create_symlink(Path("nowhere"), path); return path;
    }
    return path;
  }
};

// A script or capture that cannot be opened or read -- a folder, a device,
// a FIFO no program writes to (which once blocked open() for good), a
// file in /proc that fails to read -- is a message and exit 66, never an
// uncaught exception or a hang.
TEST_P(HostInput, CannotBeOpenedExits66) {
  const auto& [option, input] = GetParam();
  if (input.input == Input::kUnreadable && geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Make(input.input);
  EXPECT_EQ(Run(Spinner, {option, path, "--linger", "1"}), host::kExitCannotOpen) << stderr_;
  EXPECT_NE(stderr_.find("cannot open input"), std::string::npos) << stderr_;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostInput,
    testing::Combine(testing::Values("--script", "--adapter"),
                     testing::Values(InputCase{"missing", Input::kMissing}, InputCase{"folder", Input::kFolder},
                                     InputCase{"proc_self_mem", Input::kProcMem},
                                     InputCase{"dev_zero", Input::kDevZero},
                                     InputCase{"fifo_without_writer", Input::kLonelyFifo},
                                     InputCase{"unreadable", Input::kUnreadable},
                                     InputCase{"dangling_link", Input::kDanglingLink})),
    [](const auto& param) {
      return std::string(std::get<0>(param.param) + 2) + "_" + std::get<1>(param.param).name;
    });

// Inputs beyond their format's size are refused without being read whole:
// a capture has 7,738 bytes (a 20 GB sparse file is refused as quickly), a
// script at most host::kMaxScriptBytes.
TEST_F(HostRun, InputsLongerThanTheirBoundAreRefused) {
  struct Case {
    const char* option;
    uint64_t bytes;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"--adapter", 7739, host::kExitBadOption, "more than the 7738 bytes"},
      {"--adapter", 20ull << 30, host::kExitBadOption, "more than the 7738 bytes"},
      {"--script", host::kMaxScriptBytes + 1, host::kExitBadScript, "is longer than 16777216 bytes"},
      {"--script", 20ull << 30, host::kExitBadScript, "is longer than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    const std::string path = Path("long");
    { std::ofstream(path) << ""; }
    fs::resize_file(path, c.bytes);  // sparse: costs no disk
    EXPECT_EQ(Run(Spinner, {c.option, path, "--linger", "1"}), c.code) << c.option << " " << c.bytes;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
    fs::remove(path);
  }
}

// A pipe is read once: `--adapter <(cat FILE)` and `--script <(...)`.
TEST_F(HostRun, PipesAreReadOnce) {
  std::ifstream in(testing_support::VbeCapture("qemu-cirrus-4mb.bin"), std::ios::binary);
  const std::string capture(std::istreambuf_iterator<char>(in), {});
  const std::string script = "wait 1\n";
  int adapterPipe[2], scriptPipe[2];
  ASSERT_EQ(pipe(adapterPipe), 0);
  ASSERT_EQ(pipe(scriptPipe), 0);
  // The script is there before the run reads; the capture comes in two
  // parts, the second a while after the run has begun to wait for it.
  ASSERT_EQ(write(scriptPipe[1], script.data(), script.size()), ssize_t(script.size()));
  close(scriptPipe[1]);
  std::thread writer([&] {
    const size_t half = capture.size() / 2;
    EXPECT_EQ(write(adapterPipe[1], capture.data(), half), ssize_t(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(write(adapterPipe[1], capture.data() + half, capture.size() - half), ssize_t(capture.size() - half));
    close(adapterPipe[1]);
  });
  const std::string adapter = "/dev/fd/" + std::to_string(adapterPipe[0]);
  EXPECT_EQ(Run(Spinner, {"--adapter", adapter, "--script", "/dev/fd/" + std::to_string(scriptPipe[0]), "--linger", "1"}),
            host::kExitLingered)
      << stderr_;
  writer.join();
  close(adapterPipe[0]);
  close(scriptPipe[0]);
}

// ------------------------------------- script commands after the end

void QuitAtOnce() {
  while (!pc::KeyPressed()) {
  }
  pc::ReadKey();
}

struct LeftCase {
  const char* name;
  void (*entry)();
  const char* script;
  int code;
  bool message;  // "... shot(s) of the script not taken"
};

class HostScriptLeft : public HostRun, public testing::WithParamInterface<LeftCase> {};

// A shot the program ended before is missing: that is no success (65, or
// the program's own error code), and standard error says so. Input left
// over is dropped as a PC drops keys typed after the program ended.
TEST_P(HostScriptLeft, ShotsNotTakenAreAFailure) {
  const LeftCase& c = GetParam();
  std::string text = c.script;
  for (size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, Path("late.png"));
  EXPECT_EQ(Run(c.entry, {"--script", WriteScript(text)}), c.code) << stderr_;
  EXPECT_EQ(stderr_.find("of the script not taken") != std::string::npos, c.message) << stderr_;
  EXPECT_FALSE(fs::exists(Path("late.png")));
}

// What the message counts.
TEST_F(HostRun, WhatWasNotTakenIsCounted) {
  struct Case {
    const char* left;
    const char* says;
  } cases[] = {
      {"shot OUT\n", "with 1 shot of the script not taken (from line 3)"},
      {"record OUT\nwait 1\nrecord stop\n", "with 1 recording of the script not taken (from line 3)"},
      {"shot OUT\nrecord OUT\nrecord stop\nshot-virtual OUT\n",
       "with 2 shots and 1 recording of the script not taken (from line 3)"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("key q\nwait 2\n") + c.left;
    for (size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, Path("late.png"));
    EXPECT_EQ(Run(QuitAtOnce, {"--script", WriteScript(text)}), host::kExitBadScript) << stderr_;
    EXPECT_NE(stderr_.find(c.says), std::string::npos) << stderr_;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostScriptLeft,
    testing::Values(LeftCase{"shot_after_the_last_key", QuitAtOnce, "key q\nwait 2\nshot OUT\n", host::kExitBadScript, true},
                    LeftCase{"shot_virtual_after", QuitAtOnce, "key q\nwait 2\nshot-virtual OUT\nwait 1\n",
                             host::kExitBadScript, true},
                    LeftCase{"record_after", QuitAtOnce, "key q\nwait 2\nrecord OUT\nwait 5\nrecord stop\n",
                             host::kExitBadScript, true},
                    LeftCase{"shot_and_record_after", QuitAtOnce, "key q\nwait 2\nshot OUT\nrecord OUT\n",
                             host::kExitBadScript, true},
                    LeftCase{"keys_and_motion_after", QuitAtOnce, "key q\nwait 2\nkey a\nmove 1 1\npress left\nwait 9\n", 0,
                             false},
                    LeftCase{"program_error_keeps_its_code", ExitSeven, "wait 2\nshot OUT\n", 7, true}),
    [](const testing::TestParamInfo<LeftCase>& param) { return std::string(param.param.name); });

TEST_F(HostRun, ShotsOfTheTextScreenAreWrittenAndRepeatBitForBit) {
  std::string script = WriteScript("wait 2\nshot " + Path("a.png") + "\nshot-virtual " +
                                   Path("b.png") + "\n");
  ASSERT_EQ(Run(Spinner, {"--script", script, "--linger", "1"}), host::kExitLingered);
  for (const char* name : {"a.png", "b.png"}) {
    machine::Picture picture;
    std::string error;
    ASSERT_TRUE(host::ReadPng(Path(name), picture, error)) << error;
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
  }
  auto bytes = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  std::string first = bytes(Path("a.png"));
  fs::remove(Path("a.png"));
  ASSERT_EQ(Run(Spinner, {"--script", script, "--linger", "1"}), host::kExitLingered);
  EXPECT_EQ(bytes(Path("a.png")), first);
}

TEST_F(HostRun, AShotThatCannotBeWrittenStopsTheRun) {
  std::string script = WriteScript("shot " + Path("missing/folder/a.png") + "\n");
  EXPECT_EQ(Run(Spinner, {"--script", script}), host::kExitCannotWrite);
  EXPECT_NE(stderr_.find("script line 1: cannot write"), std::string::npos) << stderr_;
}

// A shot appears whole under its name (whoever polls for it never reads a
// half-written file) and leaves nothing beside it, written or not.
TEST_F(HostRun, AShotReplacesItsFileWholeAndLeavesNothingBeside) {
  std::ofstream(Path("a.png")) << "an older file";
  fs::create_directory(Path("taken"));
  std::string script = WriteScript("shot " + Path("a.png") + "\n");
  ASSERT_EQ(Run(Spinner, {"--script", script, "--linger", "1"}), host::kExitLingered);
  machine::Picture picture;
  std::string error;
  EXPECT_TRUE(host::ReadPng(Path("a.png"), picture, error)) << error;

  script = WriteScript("shot " + Path("taken") + "\n");  // a folder has the name
  EXPECT_EQ(Run(Spinner, {"--script", script}), host::kExitCannotWrite);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "script.txt", "taken"}));
}

// Somebody else's link planted beside the shot's name (under the name a
// half-written shot would once have had) is not written through: the
// shot arrives under its own name and the link's target stays as it was.
TEST_F(HostRun, AShotNeverWritesThroughALinkPlantedBesideIt) {
  std::ofstream(Path("victim")) << "not yours";
  fs::create_symlink(Path("victim"), Path("a.png.part"));
  std::string script = WriteScript("shot " + Path("a.png") + "\n");
  ASSERT_EQ(Run(Spinner, {"--script", script, "--linger", "1"}), host::kExitLingered);
  machine::Picture picture;
  std::string error;
  EXPECT_TRUE(host::ReadPng(Path("a.png"), picture, error)) << error;
  std::ifstream victim(Path("victim"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "not yours");
}

// Draws a mark in each of two video modes, asks for a mode the adapter
// lacks, and goes back to text mode: four mode sets.
void ModeSetter() {
  auto set = [](uint16_t ax, uint16_t bx) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    pc::Intr(0x10, regs);
  };
  set(0x4F02, 0x111);
  pc::Window()[0] = 0x11;
  pc::Window()[1] = 0x22;
  set(0x4F02, 0x8112);  // keeps the memory
  pc::Window()[2] = 0x33;
  set(0x4F02, 0x11B);   // not offered by the capture
  set(0x0003, 0);
}

// The whole installed memory as it was just before each set, whatever the
// set then did to it.
TEST_F(HostRun, AVideoDumpHoldsTheMemoryBeforeEveryModeSet) {
  fs::create_directory(Path("dumps"));
  ASSERT_EQ(Run(ModeSetter, {"--adapter", testing_support::VbeCapture("dosbox-s3-2mb.bin"),
                             "--video-dump", Path("dumps")}),
            0)
      << stderr_;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("dumps"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VMEM000.BIN", "VMEM001.BIN", "VMEM002.BIN", "VMEM003.BIN"}));
  const std::vector<std::vector<uint8_t>> starts = {
      {0, 0, 0, 0}, {0x11, 0x22, 0, 0}, {0x11, 0x22, 0x33, 0}, {0x11, 0x22, 0x33, 0}};
  for (size_t i = 0; i < names.size() && i < starts.size(); ++i) {
    const std::vector<uint8_t> dump = testing_support::ReadBytes(Path("dumps/" + names[i]));
    ASSERT_EQ(dump.size(), 2u * 1024 * 1024) << names[i];
    EXPECT_EQ(std::vector<uint8_t>(dump.begin(), dump.begin() + 4), starts[i]) << names[i];
    EXPECT_EQ(std::count(dump.begin() + 4, dump.end(), 0), static_cast<ptrdiff_t>(dump.size() - 4))
        << names[i];
  }
}

TEST_F(HostRun, AVideoDumpThatCannotBeWrittenStopsTheRunAndLeavesNoPart) {
  fs::create_directories(Path("dumps/VMEM001.BIN"));  // a folder has the second name
  EXPECT_EQ(Run(ModeSetter, {"--video-dump", Path("dumps")}), host::kExitCannotWrite);
  EXPECT_NE(stderr_.find("prog: video dump: cannot write '" + Path("dumps/VMEM001.BIN") + "'"),
            std::string::npos)
      << stderr_;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("dumps"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VMEM000.BIN", "VMEM001.BIN"}));
  EXPECT_TRUE(fs::is_directory(Path("dumps/VMEM001.BIN")));
}

// ------------------------------------------------------- the end of a run

// Stand-ins that end after a few retraces, each in another way.
void WaitRetraces(uint64_t count) {
  while (host::PlayerRetraces() < count) pc::KeyPressed();
}
void ReturnsLater() { WaitRetraces(5); }
void ExitsLater() {
  WaitRetraces(5);
  pc::DosExit(7);
}
void OpensAMissingPicture() {
  WaitRetraces(5);
  rt::File file;
  rt::Reset(file, "IMAGES\\NOWHERE.IMG", "TEST");
}

struct EndCase {
  const char* name;
  void (*entry)();
  std::vector<std::string> args;
  int code;
  bool dataHint;  // a file not found: the data folder searched is named
};

class HostEnd : public HostRun, public testing::WithParamInterface<EndCase> {};

// However the run ends, what it was writing is finished and written (the
// whole run's video recording, said on standard error, and nothing left
// beside it); after a file not found, the data folder searched is named.
TEST_P(HostEnd, FinishesWhatItWritesAndSaysWhatTheUserNeeds) {
  const EndCase& c = GetParam();
  fs::create_directories(Path("data/IMAGES"));  // the folder is there, the picture not
  std::vector<std::string> args = {"--data", Path("data"), "--record-video", Path("run.png")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(Run(c.entry, args), c.code) << stderr_;

  EXPECT_NE(stderr_.find("prog: recording still running at the end; finished and written: '" + Path("run.png") +
                         "': "),
            std::string::npos)
      << stderr_;
  const std::vector<uint8_t> video = testing_support::ReadBytes(Path("run.png"));
  ASSERT_GE(video.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(video.begin(), video.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "data" || name == "run.png")
        << "left beside the outputs: " << name;
  }

  const std::string hint = "prog: the data folder searched was '" + Path("data") +
                           "', for 'IMAGES\\NOWHERE.IMG' (another: --data DIR)\n";
  if (c.dataHint) {
    EXPECT_EQ(stderr_.find("Runtime error 002 at TEST.\n"), 0u) << stderr_;
    EXPECT_NE(stderr_.find("\n" + hint), std::string::npos) << stderr_;
  } else {
    EXPECT_EQ(stderr_.find("the data folder searched"), std::string::npos) << stderr_;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HostEnd,
    testing::Values(EndCase{"returns", ReturnsLater, {}, 0, false},
                    EndCase{"exits", ExitsLater, {}, 7, false},
                    EndCase{"file_not_found", OpensAMissingPicture, {}, 2, true},
                    EndCase{"lingered", Spinner, {"--linger", "5"}, host::kExitLingered, false}),
    [](const auto& one) { return std::string(one.param.name); });

TEST(HostWindow, WithoutADisplayExits69AndSuggestsHeadless) {
  // No display to open (X11 only, and no X server named): the window
  // back-end gives up and the host says what to do instead.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string arg0 = "prog";
  char* argv[] = {arg0.data(), nullptr};
  host::Program program{"prog", "1.0", Spinner, {}};
  testing::internal::CaptureStderr();
  int code = host::Run(1, argv, program);
  std::string text = testing::internal::GetCapturedStderr();
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(code, host::kExitNoDisplay);
  EXPECT_NE(text.find("--headless"), std::string::npos) << text;
}

}  // namespace
