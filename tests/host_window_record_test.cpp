// Input recorded in the window: the script it writes puts every command at
// the retrace at which the window gave it to the PC, and a play in the
// window (SDL's dummy video driver, with SDL events standing for a person)
// replays headless to the same shots, byte for byte.
#include <gtest/gtest.h>

#include <SDL.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hlstest/hlstest.h"
#include "host/ending_signals.h"
#include "host/host.h"
#include "host/outputs/png.h"
#include "host/scripts/script.h"
#include "host/outputs/input_recording.h"
#include "host/window/window.h"
#include "support/test_support.h"
#include "vesa/modes.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowRecord, KeyWordsOfTheScriptFormat) {
  struct Case {
    uint8_t character, scan;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {0x1B, 0x01, "esc"},   {0x0D, 0x1C, "enter"},  {0x20, 0x39, "space"},
      {0x08, 0x0E, "backspace"}, {0x09, 0x0F, "tab"}, {0, 0x48, "up"},
      {0, 0x3B, "f1"},       {0, 0x86, "f12"},       {'6', 0x07, "6"},
      {'5', 0x4C, "5"},      // the keypad's 5: the program reads the character
      {'A', 0x1E, "A"},      {'%', 0x06, "%"},
      {'#', 0x04, std::nullopt},   // would start a comment
      {0x03, 0x2E, std::nullopt},  // Ctrl+C
      {0, 0x2D, std::nullopt},     // Alt+X
      {0, 0x54, std::nullopt},     // Shift+F1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ScriptKeyWord(c.character, c.scan), c.word)
        << std::hex << int(c.character) << " " << int(c.scan);
  }
}

// When each command of a parsed script runs, following the script's rules:
// commands before the first wait at retrace 1, `wait N` at retrace k lets
// the next run at k + N.
std::vector<std::pair<uint64_t, host::ScriptCommand>> Schedule(const std::string& text) {
  std::vector<host::ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(host::ParseScript(text, "recorded", commands, error)) << error << "\n" << text;
  std::vector<std::pair<uint64_t, host::ScriptCommand>> at;
  uint64_t retrace = 1;
  for (const host::ScriptCommand& command : commands) {
    if (command.kind == host::CommandKind::kWait) {
      retrace += command.count;
    } else {
      at.emplace_back(retrace, command);
    }
  }
  return at;
}

TEST(WindowRecord, CommandsRunAtTheRetracesTheyWereGivenAt) {
  host::Recording r;
  host::RecordKey(r, 1, '6', 0x4D);
  host::RecordPress(r, 1, 1);
  host::RecordMove(r, 5, 3, -2);
  host::RecordRelease(r, 5, 1);
  host::RecordKey(r, 9, 3, 0x2E);  // no script word: left out with a note
  host::RecordPress(r, 12, 2);
  host::RecordShot(r, 12, "shot one.png");
  host::RecordMove(r, 13, -32767, 32767);
  host::RecordEnd(r, 40, "the window was closed");
  EXPECT_EQ(r.keysLeftOut, 1u);
  const auto at = Schedule(r.text);
  ASSERT_EQ(at.size(), 7u) << r.text;
  const uint64_t retraces[] = {1, 1, 5, 5, 12, 12, 13};
  const host::CommandKind kinds[] = {host::CommandKind::kKey,  host::CommandKind::kPress,
                                     host::CommandKind::kMove, host::CommandKind::kRelease,
                                     host::CommandKind::kPress, host::CommandKind::kShot,
                                     host::CommandKind::kMove};
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_EQ(at[i].first, retraces[i]) << i << "\n" << r.text;
    EXPECT_EQ(at[i].second.kind, kinds[i]) << i;
  }
  EXPECT_EQ(at[0].second.character, '6');
  EXPECT_EQ(at[1].second.button, 1);
  EXPECT_EQ(at[2].second.dx, 3);
  EXPECT_EQ(at[2].second.dy, -2);
  EXPECT_EQ(at[4].second.button, 2);
  EXPECT_EQ(at[5].second.file, "shot one.png");
  EXPECT_EQ(at[6].second.dx, -32767);
  // The end is waited for, so a replay reaches the same retrace.
  EXPECT_NE(r.text.find("wait 27\n# the window was closed\n"), std::string::npos) << r.text;
}

// A pause longer than a script's longest wait is written as several waits,
// which the script parser takes and which add up to the pause.
TEST(WindowRecord, APauseLongerThanTheLongestWaitIsSplit) {
  host::Recording r;
  const uint64_t pause = 2 * uint64_t(host::kMaxWaitRetraces) + 5;
  host::RecordPress(r, 1 + pause, 1);
  EXPECT_EQ(r.text, "wait 216000\nwait 216000\nwait 5\npress left\n");
  std::vector<host::ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(host::ParseScript(r.text, "recorded", commands, error)) << error;
}

// ------------------------------------------- a play in the window, replayed

SDL_Event Button(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event Motion(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

SDL_Event Key(SDL_Scancode key, Uint16 mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = SDL_GetKeyFromScancode(key);
  e.key.keysym.mod = mod;
  return e;
}

// A person at hlstest: capture the mouse with a click, point, take shots,
// click to the next mode, type a key, release the mouse, capture it again,
// close the window.
void PlayHlstest(uint64_t retrace) {
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  if (retrace == 20) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));  // captures
  if (retrace == 21) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  if (retrace >= 25 && retrace < 45) push(Motion(3, 5));  // fractional at 1.5, 0.75
  if (retrace == 35) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL));  // screenshot while moving
  if (retrace == 55) push(Key(SDL_SCANCODE_KP_5, KMOD_NUM));
  if (retrace == 60) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));  // next mode
  if (retrace == 63) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  if (retrace >= 100 && retrace < 110) push(Motion(-7, 2));
  if (retrace == 120) push(Key(SDL_SCANCODE_F5, KMOD_RCTRL));
  if (retrace == 125) push(Key(SDL_SCANCODE_F10, KMOD_LCTRL));  // releases the mouse
  if (retrace == 126) push(Motion(40, 40));                      // reaches nothing
  if (retrace == 127) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));  // captures
  if (retrace == 128) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
  if (retrace == 130) push(Motion(2, 9));
  if (retrace == 140) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL));
  if (retrace == 145) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
  }
}

void RunHlsTest() {
  vesa::InitDriver();
  hlstest::HlsTestMain();
}

int RunHost(std::vector<std::string> args) {
  args.insert(args.begin(), "hlstest");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const host::Program program{"hlstest", "1.0", RunHlsTest, {}};
  return host::Run(static_cast<int>(args.size()), argv.data(), program);
}

std::string ReadFile(const fs::path& path) { return testing_support::ReadText(path); }

class WindowPlay : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "window");
    fs::create_directories(root_ / "replay");
    previous_ = fs::current_path();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  void TearDown() override {
    host::SetWindowEventSource(nullptr);
    fs::current_path(previous_);
  }
  // Kept for a look when the test fails.
  testing_support::TempDataDir root_{"host_window_play", true};
  fs::path previous_;
};

TEST_F(WindowPlay, ReplaysHeadlessToIdenticalShots) {
  const std::string record = (root_ / "play.txt").string();
  fs::current_path(root_ / "window");
  host::SetWindowEventSource(PlayHlstest);
  ASSERT_EQ(RunHost({"--record", record, "--seed", "7", "--sensitivity", "1.5,0.75", "--scale",
                     "1", "--data", testing_support::DataDir()}),
            0);
  host::SetWindowEventSource(nullptr);

  const std::string text = ReadFile(record);
  const auto at = Schedule(text);
  std::vector<std::string> shots;
  int64_t movedX = 0, movedY = 0;
  for (const auto& [retrace, command] : at) {
    switch (command.kind) {
      case host::CommandKind::kShot: shots.push_back(command.file); break;
      case host::CommandKind::kMove:
        movedX += command.dx;
        movedY += command.dy;
        // Nothing moves while the mouse is released.
        EXPECT_FALSE(retrace > 125 && retrace < 130) << retrace << "\n" << text;
        break;
      case host::CommandKind::kPress:
      case host::CommandKind::kRelease:
        // The capturing clicks (20, 127) are the host's; the one at 60 is hlstest's.
        EXPECT_TRUE(retrace == 60 || retrace == 63) << retrace << "\n" << text;
        EXPECT_EQ(command.button, 1);
        break;
      case host::CommandKind::kKey:
        EXPECT_EQ(retrace, 55u);
        EXPECT_EQ(command.character, '5');
        break;
      default: break;
    }
  }
  // 20 x (4.5, 3.75), 10 x (-10.5, 1.5), then (3, 6.75): whole mickeys,
  // the fractions carried from retrace to retrace.
  EXPECT_EQ(movedX, 90 - 105 + 3);
  EXPECT_EQ(movedY, 75 + 15 + 6);
  EXPECT_EQ(shots, (std::vector<std::string>{"hlstest-0001.png", "hlstest-0002.png",
                                             "hlstest-0003.png"}))
      << text;
  EXPECT_NE(text.find("# the window was closed"), std::string::npos) << text;

  fs::current_path(root_ / "replay");
  EXPECT_EQ(RunHost({"--headless", "--script", record, "--seed", "7", "--linger", "0", "--data",
                     testing_support::DataDir()}),
            host::kExitLingered);
  for (const std::string& shot : shots) {
    const std::string played = ReadFile(root_ / "window" / shot);
    ASSERT_FALSE(played.empty()) << shot;
    EXPECT_TRUE(played == ReadFile(root_ / "replay" / shot)) << shot << " differs";
  }
  // The shots are of different screens (pointer moved, mode changed).
  EXPECT_NE(ReadFile(root_ / "window" / shots[0]), ReadFile(root_ / "window" / shots[1]));
  EXPECT_NE(ReadFile(root_ / "window" / shots[1]), ReadFile(root_ / "window" / shots[2]));
}

// ------------------------------------------------- clicks shorter than a retrace

SDL_Event Quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  return quit;
}

// A person at hlstest with a touchpad: taps whose press and release come
// within one retrace (1 ms apart), one of them twice in a retrace.
void TapHlstest(uint64_t retrace) {
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  if (retrace == 20) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));  // captures
  if (retrace == 21) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  if (retrace == 50) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL));
  if (retrace == 60) {
    push(Motion(4, 0));
    push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    push(Motion(2, 2));
    push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    push(Motion(6, 0));
  }
  if (retrace == 90) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL));
  if (retrace == 120) {
    for (int i = 0; i < 2; ++i) {
      push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
      push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    }
  }
  if (retrace == 150) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL));
  if (retrace == 160) push(Quit());
}

TEST_F(WindowPlay, ClicksShorterThanARetraceReachTheProgramAndReplay) {
  const std::string record = (root_ / "taps.txt").string();
  fs::current_path(root_ / "window");
  host::SetWindowEventSource(TapHlstest);
  ASSERT_EQ(RunHost({"--record", record, "--seed", "3", "--scale", "1", "--data",
                     testing_support::DataDir()}),
            0);
  host::SetWindowEventSource(nullptr);
  const std::string text = ReadFile(record);
  std::vector<std::string> buttons;
  for (const auto& [retrace, command] : Schedule(text)) {
    if (command.kind == host::CommandKind::kPress || command.kind == host::CommandKind::kRelease) {
      buttons.push_back((command.kind == host::CommandKind::kPress ? "press " : "release ") +
                        std::to_string(retrace));
    }
    if (command.kind == host::CommandKind::kMove) {
      buttons.push_back("move " + std::to_string(command.dx) + "," + std::to_string(command.dy) +
                        " " + std::to_string(retrace));
    }
  }
  // Each press at one retrace, its release at the next at the earliest;
  // the motion in its place around them.
  EXPECT_EQ(buttons, (std::vector<std::string>{"move 4,0 60", "press 60", "move 2,2 60",
                                               "release 61", "move 6,0 61", "press 120",
                                               "release 121", "press 122", "release 123"}))
      << text;
  const std::vector<std::string> shots = {"hlstest-0001.png", "hlstest-0002.png",
                                          "hlstest-0003.png"};
  // hlstest went on to another mode at each tap.
  EXPECT_NE(ReadFile(root_ / "window" / shots[0]), ReadFile(root_ / "window" / shots[1]));
  EXPECT_NE(ReadFile(root_ / "window" / shots[1]), ReadFile(root_ / "window" / shots[2]));

  fs::current_path(root_ / "replay");
  EXPECT_EQ(RunHost({"--headless", "--script", record, "--seed", "3", "--linger", "0", "--data",
                     testing_support::DataDir()}),
            host::kExitLingered);
  for (const std::string& shot : shots) {
    const std::string played = ReadFile(root_ / "window" / shot);
    ASSERT_FALSE(played.empty()) << shot;
    EXPECT_TRUE(played == ReadFile(root_ / "replay" / shot)) << shot << " differs";
  }
}

// A play without --seed: the generator is seeded from the clock, and the
// recording carries that seed, so that the file alone replays the play.
TEST_F(WindowPlay, ARecordingWithoutASeedCarriesTheClockSeedAndReplays) {
  const std::string record = (root_ / "unseeded.txt").string();
  fs::current_path(root_ / "window");
  host::SetWindowEventSource(TapHlstest);
  ASSERT_EQ(RunHost({"--record", record, "--scale", "1", "--data", testing_support::DataDir()}), 0);
  host::SetWindowEventSource(nullptr);
  const std::string text = ReadFile(record);
  std::vector<host::ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, "unseeded", commands, error)) << error;
  uint32_t seed = 0;
  ASSERT_TRUE(host::ScriptSeed(commands, seed)) << text;
  EXPECT_EQ(text.rfind("# hlstest input recorded in a window; replay: hlstest --headless --script FILE --data ", 0), 0u)
      << text;

  const std::vector<std::string> shots = {"hlstest-0001.png", "hlstest-0002.png", "hlstest-0003.png"};
  fs::current_path(root_ / "replay");
  EXPECT_EQ(RunHost({"--headless", "--script", record, "--linger", "0", "--data", testing_support::DataDir()}),
            host::kExitLingered);
  for (const std::string& shot : shots) {
    const std::string played = ReadFile(root_ / "window" / shot);
    ASSERT_FALSE(played.empty()) << shot;
    EXPECT_TRUE(played == ReadFile(root_ / "replay" / shot)) << shot << " differs";
  }
  // --seed wins over the file's: another seed gives other colours.
  EXPECT_EQ(RunHost({"--headless", "--script", record, "--seed", std::to_string(seed + 1), "--linger",
                     "0", "--data", testing_support::DataDir()}),
            host::kExitLingered);
  EXPECT_FALSE(ReadFile(root_ / "window" / shots[0]) == ReadFile(root_ / "replay" / shots[0]));
}

// The first line names the options a replay needs; a name that would end
// the comment line (and start a command of its own) is left out.
TEST_F(WindowPlay, TheFirstLineNamesTheOptionsOfThePcAndNoLineEnd) {
  const fs::path data = root_ / "pictures\nkey esc";
  fs::create_directory_symlink(testing_support::DataDir(), data);
  const std::string record = (root_ / "options.txt").string();
  fs::current_path(root_ / "window");
  host::SetWindowEventSource(TapHlstest);
  ASSERT_EQ(RunHost({"--record", record, "--seed", "9", "--heap", "300000", "--adapter", "truecolour32",
                     "--scale", "1", "--data", data.string()}),
            0);
  host::SetWindowEventSource(nullptr);
  const std::string text = ReadFile(record);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "# hlstest input recorded in a window; replay: hlstest --headless --script FILE --adapter "
            "truecolour32 --heap 300000 --data (a name with control characters)");
  std::vector<host::ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, "options", commands, error)) << error;
  uint32_t seed = 0;
  EXPECT_TRUE(host::ScriptSeed(commands, seed));
  EXPECT_EQ(seed, 9u);
  for (const host::ScriptCommand& command : commands) EXPECT_NE(command.kind, host::CommandKind::kKey) << text;
}

// ------------------------------------------------------ the recording file

// Files in `dir` other than those named.
std::vector<std::string> OtherFiles(const fs::path& dir, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

void QuitAt30(uint64_t retrace) {
  if (retrace == 30) {
    SDL_Event quit = Quit();
    SDL_PushEvent(&quit);
  }
}

TEST_F(WindowPlay, RecordingTargetsThatCannotBeWrittenAreRefusedWith74) {
  const fs::path dir = root_ / "targets";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "readonly.txt") << "kept\n";
  fs::permissions(dir / "readonly.txt", fs::perms::owner_read);
  fs::create_symlink("nowhere.txt", dir / "dangling.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string target;
    const char* says;
  };
  const Case cases[] = {
      {(dir / "no-such-folder" / "play.txt").string(), "No such file"},
      {(dir / "folder").string(), "folder"},
      {"/dev/full", "not a regular file"},
      {(dir / "fifo").string(), "not a regular file"},
      {(dir / "dangling.txt").string(), "leads nowhere"},
      {(dir / "readonly.txt").string(), "read-only"},
  };
  const bool root = geteuid() == 0;  // root may write a read-only file
  host::SetWindowEventSource(QuitAt30);
  for (const Case& c : cases) {
    if (root && std::string(c.says) == "read-only") continue;
    testing::internal::CaptureStderr();
    const int code = RunHost({"--record", c.target, "--data", testing_support::DataDir()});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitCannotWrite) << c.target;
    EXPECT_NE(errors.find(c.says), std::string::npos) << c.target << ": " << errors;
  }
  EXPECT_EQ(ReadFile(dir / "readonly.txt"), "kept\n");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_EQ(OtherFiles(dir, {"folder", "readonly.txt", "dangling.txt", "fifo"}),
            std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  fs::permissions(dir / "readonly.txt", fs::perms::owner_all);
}

TEST_F(WindowPlay, RecordingThroughALinkReplacesTheFileItNames) {
  const fs::path dir = root_ / "linked";
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "play.txt") << "old\n";
  fs::create_symlink("real/play.txt", dir / "play.txt");
  host::SetWindowEventSource(QuitAt30);
  ASSERT_EQ(RunHost({"--record", (dir / "play.txt").string(), "--data", testing_support::DataDir()}), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "play.txt"));
  const std::string text = ReadFile(dir / "real" / "play.txt");
  EXPECT_NE(text.find("# the window was closed"), std::string::npos) << text;
  EXPECT_EQ(OtherFiles(dir / "real", {"play.txt"}), std::vector<std::string>{});
}

TEST_F(WindowPlay, RecordingNeverReplacesItsOwnScript) {
  const fs::path dir = root_ / "same";
  fs::create_directories(dir);
  const std::string script = "wait 5\nkey esc\n";
  std::ofstream(dir / "play.txt") << script;
  fs::create_hard_link(dir / "play.txt", dir / "again.txt");
  fs::create_symlink("play.txt", dir / "link.txt");
  fs::current_path(dir);
  const std::vector<std::string> names = {(dir / "play.txt").string(), "./play.txt", "again.txt",
                                          "link.txt", "../same/play.txt"};
  for (const std::string& name : names) {
    testing::internal::CaptureStderr();
    const int code = RunHost({"--script", "play.txt", "--record", name, "--data",
                              testing_support::DataDir()});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitBadOption) << name;
    EXPECT_NE(errors.find("is the script itself"), std::string::npos) << name << ": " << errors;
    EXPECT_EQ(ReadFile(dir / "play.txt"), script) << name;
  }
}

// The recording is on disk, beside its target, while the play goes on.
std::string seenWhilePlaying;
std::string recordTarget;
void LookAtTheFileWhilePlaying(uint64_t retrace) {
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  if (retrace == 20) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));  // captures
  if (retrace == 21) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
  if (retrace == 30) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  if (retrace == 40) {
    const fs::path target(recordTarget);
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      // The file writer's temporary files beside the target: ".tf" and six characters.
      if (name.rfind(".tf", 0) == 0) seenWhilePlaying += ReadFile(entry.path());
    }
    if (fs::exists(target)) seenWhilePlaying += "(the target exists already)";
    push(Quit());
  }
}

TEST_F(WindowPlay, RecordingIsWrittenAsThePlayGoes) {
  recordTarget = (root_ / "streamed.txt").string();
  seenWhilePlaying.clear();
  host::SetWindowEventSource(LookAtTheFileWhilePlaying);
  ASSERT_EQ(RunHost({"--record", recordTarget, "--data", testing_support::DataDir()}), 0);
  EXPECT_NE(seenWhilePlaying.find("wait 29\npress left\n"), std::string::npos) << seenWhilePlaying;
  EXPECT_EQ(seenWhilePlaying.find("(the target exists already)"), std::string::npos);
  const std::string text = ReadFile(recordTarget);
  EXPECT_EQ(text.rfind(seenWhilePlaying, 0), 0u) << text;  // what was there stays its start
}

// In a child process (signals, limits): play hlstest in the window with a
// click at 30 and then `act` at retrace 50; the child's wait status.
void (*childAct)() = nullptr;
void ActAt50(uint64_t retrace) {
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  if (retrace == 20) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));  // captures
  if (retrace == 21) push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
  if (retrace == 30) push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  if (retrace >= 31 && retrace < 200) push(Motion(1, 1));
  if (retrace == 40) push(Key(SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT));  // a video recording
  if (retrace == 50 && childAct) childAct();
  if (retrace == 200) push(Quit());
}

// Starts the play in a child; its process id. `folder`: its current
// folder (the hotkey's recording goes there) and its standard error
// (stderr.txt).
pid_t StartPlayInAChild(const std::string& target, void (*act)(), const fs::path& folder,
                        std::vector<std::string> more = {}, rlim_t fileLimit = RLIM_INFINITY) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    fs::current_path(folder);
    if (!std::freopen("stderr.txt", "w", stderr)) _exit(99);
    if (fileLimit != RLIM_INFINITY) {
      // SIGXFSZ at its default, as a shell's `ulimit -f` leaves it.
      signal(SIGXFSZ, SIG_DFL);
      const rlimit files{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &files);
    }
    childAct = act;
    host::SetWindowEventSource(ActAt50);
    std::vector<std::string> args = {"--record", target, "--data", testing_support::DataDir()};
    args.insert(args.end(), more.begin(), more.end());
    const int code = RunHost(args);
    std::fflush(nullptr);
    _exit(code);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int PlayInAChild(const std::string& target, void (*act)(), rlim_t fileLimit = RLIM_INFINITY) {
  return WaitFor(StartPlayInAChild(target, act, fs::path(target).parent_path(), {}, fileLimit));
}

// A whole animated PNG: signature, animation chunk, the end chunk last.
bool WholeApng(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  return bytes.size() > 100 && bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 &&
         bytes.find("acTL") != std::string::npos &&
         bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

int childSignal = 0;

// Every ending signal of the host's table (host/ending_signals.h) ends the
// play at the next retrace, as the program's end does: exit code 128 + N,
// the input recording whole under its name and closed with the signal's
// name, the video recording begun with the hotkey written whole.
TEST_F(WindowPlay, EveryEndingSignalFinishesTheRecordings) {
  struct Run {
    int signal;
    fs::path folder;
    pid_t pid;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < host::kHandledSignalCount; ++i) {
    const host::HandledSignal& handled = host::kHandledSignals[i];
    if (handled.effect != host::SignalEffect::kEndsTheRun) continue;
    const fs::path folder = root_ / handled.name;
    fs::create_directories(folder);
    childSignal = handled.number;  // the child's copy
    runs.push_back({handled.number, folder,
                    StartPlayInAChild((folder / "play.txt").string(), [] { raise(childSignal); }, folder)});
  }
  ASSERT_EQ(runs.size(), 9u);
  for (const Run& run : runs) {
    const std::string name = host::SignalName(run.signal);
    SCOPED_TRACE(name);
    const int status = WaitFor(run.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + run.signal) << status;
    const std::string text = ReadFile(run.folder / "play.txt");
    EXPECT_NE(text.find("wait 29\npress left\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# stopped by " + name + "\n"), std::string::npos) << text;
    // A script that reaches the retrace the play reached, and no further.
    uint64_t last = 0;
    for (const auto& entry : Schedule(text)) last = entry.first;
    EXPECT_LE(last, 51u) << text;
    EXPECT_TRUE(WholeApng(run.folder / "hlstest-video-0001.png"));
    EXPECT_NE(ReadFile(run.folder / "stderr.txt").find("stopped by " + name + " at retrace 51"),
              std::string::npos)
        << ReadFile(run.folder / "stderr.txt");
    EXPECT_EQ(OtherFiles(run.folder, {"play.txt", "hlstest-video-0001.png", "stderr.txt"}),
              std::vector<std::string>{});
  }
}

// A second signal before the next retrace ends the process at once, by
// that signal: the input recording is kept, closed with a comment; the
// video recording cannot be finished: its frames and its name go, and
// standard error says so.
TEST_F(WindowPlay, ASecondSignalEndsAtOnceKeepingTheInputAndSayingTheVideoIsLost) {
  const fs::path folder = root_ / "twice";
  fs::create_directories(folder);
  const int status = WaitFor(StartPlayInAChild((folder / "play.txt").string(),
                                               [] {
                                                 raise(SIGUSR1);
                                                 raise(SIGTERM);
                                               },
                                               folder));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::string text = ReadFile(folder / "play.txt");
  EXPECT_NE(text.find("wait 29\npress left\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# the play was stopped by signal 15\n"), std::string::npos) << text;
  const std::string errors = ReadFile(folder / "stderr.txt");
  EXPECT_NE(errors.find("the recording 'hlstest-video-0001.png' is not written: the run was ended at "
                        "once by SIGTERM\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(OtherFiles(folder, {"play.txt", "stderr.txt"}), std::vector<std::string>{});
}

TEST_F(WindowPlay, TheDisplayLostLeavesTheRecordingSoFarUnderItsName) {
  // Xlib leaves with exit(1).
  const std::string target = (root_ / "exit.txt").string();
  const int status = PlayInAChild(target, [] { std::exit(1); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(ReadFile(target).find("# the host left before the program ended"), std::string::npos);
}

TEST_F(WindowPlay, AFailedWriteStopsThePlayWith74AndLeavesNothing) {
  // Room for the header and a few retraces of motion, not for the play
  // nor for a frame of the video the hotkey begins at retrace 40; the
  // file size limit's signal at its default.
  const std::string target = (root_ / "full.txt").string();
  std::ofstream(target) << "the recording before\n";
  const int status = PlayInAChild(target, nullptr, 400);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == host::kExitCannotWrite) << status;
  EXPECT_EQ(ReadFile(target), "the recording before\n");
  const std::string errors = ReadFile(root_ / "stderr.txt");
  EXPECT_NE(errors.find("hlstest: --record: cannot write '" + target + "': File too large; stopped"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("cannot write 'hlstest-video-0001.png': File too large"),
            std::string::npos)
      << errors;
  EXPECT_EQ(OtherFiles(root_.path(), {"window", "replay", "full.txt", "stderr.txt"}),
            std::vector<std::string>{});
}

// Ctrl+F5 in a child window (hlstest, SDL's dummy video driver) in
// `folder` at retrace 20, once `gate` (a pipe) opens: the child writes a
// byte to `ready` when it is there and waits until the gate's other end is
// closed. Standard error to `errors`. Its process id.
int shotReady = -1, shotGate = -1;
void ShotAt20(uint64_t retrace) {
  if (retrace == 20) {
    char byte = 1;
    if (shotReady >= 0 && write(shotReady, &byte, 1) == 1) {
      while (read(shotGate, &byte, 1) > 0) {
      }
    }
    SDL_Event e = Key(SDL_SCANCODE_F5, KMOD_LCTRL);
    SDL_PushEvent(&e);
  }
  if (retrace == 25) {
    SDL_Event e = Quit();
    SDL_PushEvent(&e);
  }
}

pid_t StartShotInAChild(const fs::path& folder, const std::string& errors, const int ready[2],
                        const int gate[2], rlim_t fileLimit = RLIM_INFINITY) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    fs::current_path(folder);
    if (!std::freopen(errors.c_str(), "w", stderr)) _exit(99);
    if (ready != nullptr) {
      close(ready[0]);
      close(gate[1]);
      shotReady = ready[1];
      shotGate = gate[0];
    }
    if (fileLimit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_DFL);  // as a shell's `ulimit -f` leaves it
      const rlimit files{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &files);
    }
    host::SetWindowEventSource(ShotAt20);
    const int code = RunHost({"--data", testing_support::DataDir()});
    std::fflush(nullptr);
    _exit(code);
  }
  return pid;
}

bool IsPng(const fs::path& path) {
  machine::Picture picture;
  std::string error;
  return host::ReadPng(path.string(), picture, error) && picture.width == 640 && picture.height == 480;
}

// Eight windows in one folder take a Ctrl+F5 picture at the same moment:
// eight pictures under eight names. (A name picked as the first one not
// there yet gave every window the same one, and the pictures replaced one
// another.)
TEST_F(WindowPlay, WindowsInOneFolderNeverShareAScreenshotsName) {
  const fs::path folder = root_ / "shots";
  fs::create_directories(folder);
  int ready[2], gate[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(gate), 0);
  constexpr int kWindows = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kWindows; ++i) {
    children.push_back(StartShotInAChild(folder, "stderr" + std::to_string(i) + ".txt", ready, gate));
  }
  close(ready[1]);
  close(gate[0]);
  // All at retrace 20, then all at once.
  int there = 0;
  char byte;
  while (there < kWindows && read(ready[0], &byte, 1) == 1) ++there;
  close(gate[1]);
  close(ready[0]);
  EXPECT_EQ(there, kWindows);
  for (const pid_t pid : children) {
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> known;
  for (int i = 0; i < kWindows; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "hlstest-%04d.png", i + 1);
    known.push_back(name);
    EXPECT_TRUE(IsPng(folder / name)) << name;
    known.push_back("stderr" + std::to_string(i) + ".txt");
  }
  EXPECT_EQ(OtherFiles(folder, known), std::vector<std::string>{});
}

// A picture that cannot be written (here beyond the file size limit)
// leaves neither the name it took nor anything else; the message says so
// and the window goes on.
TEST_F(WindowPlay, AScreenshotThatFailsGivesBackItsName) {
  const fs::path folder = root_ / "failed-shot";
  fs::create_directories(folder);
  const int status = WaitFor(StartShotInAChild(folder, "stderr.txt", nullptr, nullptr, 2000));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string errors = ReadFile(folder / "stderr.txt");
  EXPECT_NE(errors.find("hlstest: screenshot: cannot write 'hlstest-0001.png': File too large\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(OtherFiles(folder, {"stderr.txt"}), std::vector<std::string>{});
}

}  // namespace
