// The settings file: its keys and values, what the command line keeps, the
// errors with their line, and where the file is looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/scripts/options.h"
#include "host/scripts/settings.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct SettingsCase {
  const char* name;
  std::string text;
  std::vector<std::string> given;  // options the command line gave
  const char* error;               // part of the message; nullptr: none
  uint32_t scale;
  bool fullscreen, stretch;
  double sensitivityX, sensitivityY;
  std::string captureDir;
};

// HOME for the cases: "~/" in a capture-dir is this folder.
const std::string kHome = fs::temp_directory_path().string();

// A bad file: the message, and the defaults left.
SettingsCase Bad(const char* name, const std::string& text, std::vector<std::string> given, const char* error) {
  return {name, text, std::move(given), error, 0, false, false, 1, 1, ""};
}

std::vector<SettingsCase> Cases() {
  const std::string tmp = kHome;
  return {
      {"Empty", "", {}, nullptr, 0, false, false, 1, 1, ""},
      {"CommentsAndBlankLines", "# a comment\n\n   \n\t# indented\n", {}, nullptr, 0, false, false, 1, 1, ""},
      {"EveryKey",
       "scale = 3\nfullscreen = yes\nstretch = on\nsensitivity = 1.5,2\ncapture-dir = " + tmp + "\n",
       {}, nullptr, 3, true, true, 1.5, 2, tmp},
      {"SpacesAndCrlf", "  scale=2 \r\nfullscreen\t=\ttrue\r\n", {}, nullptr, 2, true, false, 1, 1, ""},
      {"NoSpellings", "fullscreen = no\nstretch = off\nfullscreen = 0\nstretch = false\n", {}, nullptr, 0,
       false, false, 1, 1, ""},
      {"TheLastOneWins", "scale = 2\nscale = 4\n", {}, nullptr, 4, false, false, 1, 1, ""},
      {"OneSensitivityBothAxes", "sensitivity = 0.5\n", {}, nullptr, 0, false, false, 0.5, 0.5, ""},
      {"HomeFolder", "capture-dir = ~/\n", {}, nullptr, 0, false, false, 1, 1, tmp + "/"},
      {"HomeItself", "capture-dir = ~\n", {}, nullptr, 0, false, false, 1, 1, tmp},
      {"NoNewlineAtTheEnd", "scale = 5", {}, nullptr, 5, false, false, 1, 1, ""},
      {"CommentsAfterValues", "scale = 2   # twice\nfullscreen = yes\t# and full\n", {}, nullptr, 2, true,
       false, 1, 1, ""},
      Bad("HashInsideAValue", "capture-dir = /no/such/a#b  # here\n", {}, "bad value '/no/such/a#b' for"),
      // The command line wins.
      {"CommandLineScale", "scale = 3\nstretch = yes\n", {"scale"}, nullptr, 0, false, true, 1, 1, ""},
      {"CommandLineNoFullscreen", "fullscreen = yes\n", {"no-fullscreen"}, nullptr, 0, false, false, 1, 1, ""},
      {"CommandLineFullscreen", "fullscreen = no\n", {"fullscreen"}, nullptr, 0, false, false, 1, 1, ""},
      {"CommandLineCaptureDir", "capture-dir = " + tmp + "\n", {"capture-dir"}, nullptr, 0, false, false, 1,
       1, ""},
      // Bad lines: the line's number and why; nothing of the file taken.
      Bad("UnknownKey", "scale = 2\ncolour = red\n", {}, "line 2: unknown setting 'colour' (the settings are scale"),
      Bad("NotKeyValue", "# fine\nscale 2\n", {}, "line 2: 'scale 2' is not 'key = value'"),
      Bad("ScaleZero", "scale = 0\n", {}, "line 1: bad value '0' for 'scale' (1 to 16)"),
      Bad("ScaleTooLarge", "\n\nscale = 17\n", {}, "line 3: bad value '17' for 'scale' (1 to 16)"),
      Bad("ScaleEmpty", "scale =\n", {}, "line 1: bad value '' for 'scale'"),
      Bad("NotYesOrNo", "fullscreen = maybe\n", {}, "line 1: bad value 'maybe' for 'fullscreen' (yes or no)"),
      Bad("BadSensitivity", "sensitivity = 1000\n", {}, "line 1: bad value '1000' for 'sensitivity' (0.01 to 100"),
      Bad("RelativeCaptureDir", "capture-dir = shots\n", {}, "line 1: bad value 'shots' for 'capture-dir'"),
      Bad("MissingCaptureDir", "capture-dir = /no/such/folder\n", {},
          "line 1: bad value '/no/such/folder' for 'capture-dir'"),
      Bad("CaptureDirIsAFile", "capture-dir = /dev/null\n", {}, "bad value '/dev/null' for 'capture-dir'"),
      Bad("OtherUsersHome", "capture-dir = ~root/x\n", {}, "bad value '~root/x' for 'capture-dir'"),
      // A value the command line overrides must still be a good one.
      Bad("OverriddenButBad", "scale = 99\n", {"scale"}, "line 1: bad value '99' for 'scale'"),
      // Control bytes are escaped in the message, as an option's are.
      Bad("ControlBytes", "scale = 1\x1b[2J\n", {}, "line 1: bad value '1\\x1b[2J' for 'scale'"),
      Bad("ControlBytesInKey", "sc\x07le = 1\n", {}, "unknown setting 'sc\\x07le'"),
  };
}

class Settings : public testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override { setenv("HOME", kHome.c_str(), 1); }
};

TEST_P(Settings, AreTakenUnlessTheCommandLineGaveThemOrRefusedWithTheLine) {
  const SettingsCase& c = GetParam();
  host::Options options;
  options.given = c.given;
  std::string error;
  const bool ok = host::ParseSettings(c.text, options, error);
  if (c.error) {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Left as it was: the defaults.
    const host::Options defaults;
    EXPECT_EQ(options.scale, defaults.scale);
    EXPECT_EQ(options.fullscreen, defaults.fullscreen);
    EXPECT_EQ(options.captureDir, defaults.captureDir);
    return;
  }
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(options.scale, c.scale);
  EXPECT_EQ(options.fullscreen, c.fullscreen);
  EXPECT_EQ(options.stretch, c.stretch);
  EXPECT_DOUBLE_EQ(options.sensitivityX, c.sensitivityX);
  EXPECT_DOUBLE_EQ(options.sensitivityY, c.sensitivityY);
  EXPECT_EQ(options.captureDir, c.captureDir);
  EXPECT_EQ(options.given, c.given);  // the file gives nothing "on the command line"
}

INSTANTIATE_TEST_SUITE_P(Cases, Settings, testing::ValuesIn(Cases()),
                         [](const auto& one) { return std::string(one.param.name); });

// The hotkey's video format, checked as --video-format is.
TEST(SettingsFile, VideoFormatIsTheOptionsOwn) {
  host::Options options;
  std::string error;
  ASSERT_TRUE(host::ParseSettings("video-format = webm\n", options, error)) << error;
  EXPECT_EQ(options.videoFormat, "webm");
  options = host::Options{};
  EXPECT_FALSE(host::ParseSettings("video-format = gif\n", options, error));
  EXPECT_NE(error.find("line 1: bad value 'gif' for 'video-format' (png, mp4 or webm)"), std::string::npos) << error;
  EXPECT_EQ(options.videoFormat, host::Options{}.videoFormat);
}

// The command line's values stay over a file's, end to end through
// ParseOptions as a run takes them.
TEST(SettingsFile, CommandLineWinsOverTheFile) {
  std::vector<std::string> args = {"prog", "--scale", "2", "--no-fullscreen"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  host::Options options;
  std::string error;
  ASSERT_EQ(host::ParseOptions(int(argv.size()), argv.data(), {"prog", "1", [] {}, {}}, options, error),
            host::ParseResult::kRun);
  ASSERT_TRUE(host::ParseSettings("scale = 4\nfullscreen = yes\nstretch = yes\n", options, error)) << error;
  EXPECT_EQ(options.scale, 2u);
  EXPECT_FALSE(options.fullscreen);
  EXPECT_TRUE(options.stretch);
}

// $XDG_CONFIG_HOME when it is absolute (the base directory rules), else
// ~/.config; a file of each program's own.
TEST(SettingsFile, IsInTheUsersConfigurationFolder) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  EXPECT_EQ(host::SettingsPath("tankfield"), "/elsewhere/config/tankfield/settings.conf");
  EXPECT_EQ(host::SettingsPath("hlstest"), "/elsewhere/config/hlstest/settings.conf");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(host::SettingsPath("tankfield"), "/home/someone/.config/tankfield/settings.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(host::SettingsPath("tankfield"), "/home/someone/.config/tankfield/settings.conf");
  unsetenv("HOME");
  EXPECT_EQ(host::SettingsPath("tankfield"), "");
}

// LoadSettings: no file changes nothing and says nothing; a bad file is
// named with its line, a FIFO in its place does not hold the program up,
// and the defaults stay.
TEST(SettingsFile, ABadFileIsNamedAndTheDefaultsStay) {
  testing_support::TempDataDir dir{"settings_file"};
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  host::Options options;

  testing::internal::CaptureStderr();
  host::LoadSettings("prog", options);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  fs::create_directories(dir.path() / "prog");
  const fs::path file = dir.path() / "prog" / "settings.conf";
  dir.Write("prog/settings.conf", "scale = 2\n");
  host::LoadSettings("prog", options);
  EXPECT_EQ(options.scale, 2u);

  options = host::Options{};
  dir.Write("prog/settings.conf", "scale = 2\n# fine\nscale = two\n");
  testing::internal::CaptureStderr();
  host::LoadSettings("prog", options);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: settings file '" + file.string() +
                "' line 3: bad value 'two' for 'scale' (1 to 16); going on with the defaults\n");
  EXPECT_EQ(options.scale, 0u);

  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  host::LoadSettings("prog", options);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a regular file; going on with the defaults"),
            std::string::npos);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
