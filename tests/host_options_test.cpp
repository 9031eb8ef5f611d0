// The host's options: values, program options, and what is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scripts/options.h"
#include "support/test_support.h"

namespace {

// argv for a list of arguments (the program name first).
struct Args {
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  // The program name goes in first, so callers list just the arguments under test.
  explicit Args(std::vector<std::string> args) : strings(std::move(args)) {
    // This has to come before the pointers are taken: inserting at the front moves the strings and
    // may reallocate, which would leave earlier pointers dangling.
    strings.insert(strings.begin(), "prog");
    // The pointers refer to the buffers of the strings held here, so an Args must stay alive, with
    // its strings unchanged, for as long as its argv is in use.
    for (std::string& s : strings) pointers.push_back(s.data());
    // As in main, argv[argc] is a null pointer; argc() counts the strings and so leaves it out.
    // For {"--fast"}, argc is 2 and there are three pointers.
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
};

// TestProgram hands out the addresses of these two, so they live at file scope and keep their
// contents from one test to the next.
std::string dumpValue;
std::string fastValue;

// A program whose entry does nothing, with two options of its own: --dump has a placeholder and
// takes a value, --fast has an empty one and is a flag.
host::Program TestProgram() {
  return {"prog", "2.5.1", [] {}, {{"dump", "FILE", "write the map", &dumpValue},
                                   {"fast", "", "go fast", &fastValue}}};
}

// The argv built here is gone once this returns, so whatever the tests read from options
// afterwards must not point into it.
host::ParseResult Parse(std::vector<std::string> list, host::Options& options,
                        std::string& error) {
  Args args(std::move(list));
  return host::ParseOptions(args.argc(), args.argv(), TestProgram(), options, error);
}

TEST(HostOptions, TakesEveryValueInBothSpellings) {
  // Cleared so that a value left by an earlier run in the same process cannot satisfy the checks
  // at the end.
  dumpValue.clear();
  fastValue.clear();
  host::Options options;
  std::string error;
  // Mixes "--name=value" with "--name value". The folder options get ".", which exists wherever
  // the test runs; a folder that does not exist is refused (see the bad cases below).
  ASSERT_EQ(Parse({"--headless", "--script", "s.txt", "--linger=5", "--seed", "42",
                   "--adapter", testing_support::VbeCapture("qemu-cirrus-4mb.bin"), "--data=.",
                   "--heap", "1000", "--video-dump", ".", "--scale", "3", "--sensitivity", "1.5,2", "--fullscreen",
                   "--dump", "map.txt", "--fast"},
                  options, error),
            host::ParseResult::kRun)
      << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.scriptFile, "s.txt");
  EXPECT_EQ(options.linger, 5u);
  EXPECT_TRUE(options.fixedSeed);
  EXPECT_EQ(options.seed, 42u);
  EXPECT_EQ(options.adapter, testing_support::VbeCapture("qemu-cirrus-4mb.bin"));
  EXPECT_EQ(options.dataDir, ".");
  EXPECT_EQ(options.heapBytes, 1000u);
  EXPECT_EQ(options.videoDumpDir, ".");
  EXPECT_EQ(options.scale, 3u);
  // "1.5,2" splits at the comma: 1.5 for X, 2 for Y.
  EXPECT_DOUBLE_EQ(options.sensitivityX, 1.5);
  EXPECT_DOUBLE_EQ(options.sensitivityY, 2.0);
  EXPECT_TRUE(options.fullscreen);
  EXPECT_EQ(dumpValue, "map.txt");
  // A flag has no text to store, so its string becomes "1".
  EXPECT_EQ(fastValue, "1");
}

TEST(HostOptions, DefaultsWithoutArguments) {
  host::Options options;
  std::string error;
  ASSERT_EQ(Parse({}, options, error), host::ParseResult::kRun);
  EXPECT_FALSE(options.headless);
  // Counted in retraces: in host_run_test.cpp a script that ends at retrace 3, run without
  // --linger, is stopped at 603.
  EXPECT_EQ(options.linger, 600u);
  EXPECT_FALSE(options.fixedSeed);
  EXPECT_EQ(options.adapter, "default");
  EXPECT_EQ(options.heapBytes, 512u * 1024);
  EXPECT_TRUE(options.scriptFile.empty());
  EXPECT_TRUE(options.dataDir.empty());
  EXPECT_TRUE(options.videoDumpDir.empty());
}

TEST(HostOptions, DoubleDashEndsTheOptions) {
  // A closing "--" is accepted alone or after other options. Anything that follows it is an error,
  // which the bad cases cover.
  for (const std::vector<std::string>& list :
       {std::vector<std::string>{"--"}, std::vector<std::string>{"--headless", "--seed", "3", "--"}}) {
    host::Options options;
    std::string error;
    EXPECT_EQ(Parse(list, options, error), host::ParseResult::kRun) << error;
  }
}

struct EchoCase {
  // A std::string rather than a char pointer, because one case holds a zero byte and needs its
  // explicit length of 3.
  std::string text;
  std::string shown;
};

TEST(HostOptions, EchoQuotesEscapesAndCutsWhatItShows) {
  // Quotes and backslashes get a backslash, while control and non-ASCII bytes become \x and two
  // hex digits. The limit is 64 bytes of input: 64 are shown whole, but 65 show the first 64 and
  // then "... (65 bytes)".
  const EchoCase cases[] = {
      {"plain.txt", "'plain.txt'"},
      {"", "''"},
      {std::string("a\0b", 3), "'a\\x00b'"},
      {"it's \\", "'it\\'s \\\\'"},
      {"\xEF\xBB\xBF\n", "'\\xef\\xbb\\xbf\\x0a'"},
      {std::string(64, 'k'), std::string(1, '\'').append(64, 'k').append("'")},
      {std::string(65, 'k'), std::string(1, '\'').append(64, 'k').append("'... (65 bytes)")},
  };
  for (const EchoCase& c : cases) EXPECT_EQ(host::Echo(c.text), c.shown) << c.text;
}

TEST(HostOptions, OneSensitivityServesBothAxes) {
  host::Options options;
  std::string error;
  ASSERT_EQ(Parse({"--sensitivity", "0.5"}, options, error), host::ParseResult::kRun);
  EXPECT_DOUBLE_EQ(options.sensitivityX, 0.5);
  EXPECT_DOUBLE_EQ(options.sensitivityY, 0.5);
}

struct BadOptions {
  std::vector<std::string> args;
  const char* error;  // part of the message
};

class HostBadOptions : public testing::TestWithParam<BadOptions> {};

// Each case goes through twice: ParseOptions must return the error, and Run must print the same
// text to standard error and turn it into the exit code.
TEST_P(HostBadOptions, AreRefusedWithAMessageAndExit64) {
  host::Options options;
  std::string error;
  EXPECT_EQ(Parse(GetParam().args, options, error), host::ParseResult::kError);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;

  Args args(GetParam().args);
  testing::internal::CaptureStderr();
  int code = host::Run(args.argc(), args.argv(), TestProgram());
  std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, host::kExitBadOption);
  EXPECT_NE(stderrText.find(GetParam().error), std::string::npos) << stderrText;
  // An echoed value is cut to a line's worth, whatever its length.
  EXPECT_LT(stderrText.size(), 400u);
}

// The numbers sit just past the limits: 4294967296 is 2^32, one more than 32 bits hold, and must
// not wrap to 0; 0 and 17 lie on either side of 1 to 16. An escape byte in a value must come back
// as the text \x1b, so that it never reaches the terminal raw. The 10 << 20 case is a value of
// 10485760 bytes, of which 64 are echoed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadOptions,
    testing::Values(
        BadOptions{{"--bogus"}, "unknown option '--bogus'"},
        BadOptions{{"stray"}, "unexpected argument 'stray'"},
        BadOptions{{"-x"}, "unexpected argument '-x'"},
        BadOptions{{"-hV"}, "unexpected argument '-hV'"},
        BadOptions{{"--linger"}, "option '--linger' needs a value"},
        BadOptions{{"--script"}, "option '--script' needs a value"},
        BadOptions{{"--linger", "abc"}, "bad value 'abc' for option '--linger'"},
        BadOptions{{"--linger", "-1"}, "bad value '-1' for option '--linger'"},
        BadOptions{{"--seed", "4294967296"}, "bad value '4294967296' for option '--seed'"},
        BadOptions{{"--heap", "64k"}, "bad value '64k' for option '--heap'"},
        BadOptions{{"--scale", "0"}, "bad value '0' for option '--scale' (1 to 16)"},
        BadOptions{{"--scale", "17"}, "bad value '17' for option '--scale' (1 to 16)"},
        BadOptions{{"--sensitivity", "\x1b[2J"}, "bad value '\\x1b[2J' for option '--sensitivity' (0.01 to 100"},
        BadOptions{{"--capture-dir", "no-such-folder"}, "--capture-dir: 'no-such-folder' is not a folder"},
        BadOptions{{"--no-stretch=1"}, "option '--no-stretch' takes no value"},
        BadOptions{{"--sensitivity", "0"}, "bad value '0' for option '--sensitivity'"},
        BadOptions{{"--sensitivity", "1,"}, "bad value '1,' for option '--sensitivity'"},
        BadOptions{{"--sensitivity", "x,1"}, "bad value 'x,1' for option '--sensitivity'"},
        BadOptions{{"--headless=yes"}, "option '--headless' takes no value"},
        BadOptions{{"--", "stray"}, "unexpected argument 'stray' after '--'"},
        BadOptions{{"--headless", "--", "--seed", "1"}, "unexpected argument '--seed' after '--'"},
        BadOptions{{"--linger", std::string(10 << 20, 'x')},
                   "bad value 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'... (10485760 bytes)"},
        BadOptions{{"--linger", "1\x1b[2J"}, "bad value '1\\x1b[2J' for option '--linger'"},
        BadOptions{{"--data", "no-such-folder"}, "'no-such-folder' is not a folder"},
        BadOptions{{"--video-dump", "no-such-folder"}, "--video-dump: 'no-such-folder' is not a folder"},
        BadOptions{{"--headless", "--record", "out.rec"}, "--record needs a window"}),
    [](const auto& one) {
      // gtest needs a distinct name for each case and several start with the same option, so the
      // index is passed along with the first argument. The check for an empty list keeps args[0]
      // valid.
      return testing_support::CaseName(one.index, one.param.args.empty() ? "" : one.param.args[0]);
    });

TEST(HostOptions, HelpListsEveryOptionAndExits0) {
  Args args({"--help"});
  testing::internal::CaptureStdout();
  int code = host::Run(args.argc(), args.argv(), TestProgram());
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  // The last two are TestProgram's own options, which must be listed beside the host's.
  for (const char* option :
       {"--headless", "--script FILE", "--linger N", "--seed N", "--adapter NAME|FILE",
        "--data DIR", "--heap BYTES", "--video-dump DIR", "--record FILE", "--scale N", "--sensitivity X[,Y]",
        "--fullscreen", "--help", "--version", "--dump FILE", "--fast"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option << " missing in\n" << text;
  }
  EXPECT_NE(text.find("write the map"), std::string::npos);
  for (const std::string& adapter : machine::BuiltinAdapters()) {
    // The leading space makes the name match at the start of a word, not inside a longer one.
    EXPECT_NE(text.find(" " + adapter), std::string::npos) << adapter;
  }
}

// Each program's help lists its own controls (and no other program's)
// and the window's hotkeys, and names the data folder taken without --data.
TEST(HostOptions, HelpListsTheProgramsControlsAndTheWindowHotkeys) {
  struct Case {
    const char* program;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // "\n  5 " ties the key to the start of a help line, since a bare 5 could match inside some
  // other text.
  const Case cases[] = {
      {"tankfield", {"right button", "left button", "2 4 6 8", "\n  5 ", "Esc"}, {"a click"}},
      {"hlstest", {"a click", "mouse motion"}, {"2 4 6 8", "fire"}},
  };
  for (const Case& c : cases) {
    // Usage is called directly with no options and an empty entry, so the name is what sets the
    // two programs' controls apart.
    const std::string text = host::Usage({c.program, "1", [] {}, {}});
    std::vector<const char*> present = c.present;
    for (const char* hotkey : {"Alt+Enter", "Ctrl+F5", "Ctrl+F9", "Ctrl+F10"}) present.push_back(hotkey);
    for (const char* item : present) {
      EXPECT_NE(text.find(item), std::string::npos) << c.program << ": " << item << " missing in\n" << text;
    }
    for (const char* item : c.absent) {
      EXPECT_EQ(text.find(item), std::string::npos) << c.program << ": " << item << " in\n" << text;
    }
    // The newline at the end pins the whole path, so a longer one that merely begins with it does
    // not match.
    EXPECT_NE(text.find("data folder without --data: " + host::DefaultDataDir() + "\n"), std::string::npos)
        << text;
  }
}

TEST(HostOptions, VersionNamesTheProgramAndExits0) {
  for (const char* spelling : {"--version", "-V"}) {
    // --headless comes first to show that the version is still answered after another option.
    Args args({"--headless", spelling});
    testing::internal::CaptureStdout();
    int code = host::Run(args.argc(), args.argv(), TestProgram());
    // Compared whole, not searched: nothing else may appear on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog 2.5.1\n") << spelling;
    EXPECT_EQ(code, 0);
  }
}

// -h and -V are --help and --version, and the help says so.
TEST(HostOptions, ShortHelpIsTheHelp) {
  std::string texts[2];
  int i = 0;
  for (const char* spelling : {"--help", "-h"}) {
    Args args({spelling});
    testing::internal::CaptureStdout();
    EXPECT_EQ(host::Run(args.argc(), args.argv(), TestProgram()), 0) << spelling;
    texts[i++] = testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find("  -h, --help"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("  -V, --version"), std::string::npos) << texts[0];
}

// What the command line gave, by name, for the settings file to leave alone;
// --no-fullscreen and --no-stretch undo what the file would set.
TEST(HostOptions, RemembersWhatTheCommandLineGave) {
  host::Options options;
  // Both start out true, so finding them false afterwards proves that the options cleared them.
  options.fullscreen = options.stretch = true;
  std::string error;
  ASSERT_EQ(Parse({"--scale=2", "--no-fullscreen", "--no-stretch", "--capture-dir", "."}, options, error),
            host::ParseResult::kRun) << error;
  // Names are kept in command-line order, without dashes or values, and the negative forms under
  // their own names: "no-fullscreen", not "fullscreen".
  EXPECT_EQ(options.given, (std::vector<std::string>{"scale", "no-fullscreen", "no-stretch", "capture-dir"}));
  EXPECT_FALSE(options.fullscreen);
  EXPECT_FALSE(options.stretch);
  EXPECT_EQ(options.captureDir, ".");
}

// --help and --version print and nothing else: output that is lost is a
// failure (74), not a success.
TEST(HostOptions, HelpAndVersionOntoAFullDeviceExit74) {
  for (const char* option : {"--help", "--version"}) {
    Args args({option});
    // Text still buffered must leave for the real output now; after the switch it would go to the
    // full device and be lost.
    std::fflush(stdout);
    const int saved = dup(1);
    // On Linux, every write to this device fails with "no space left".
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Replacing descriptor 1 itself makes the output fail below stdio, when the buffer is flushed.
    dup2(full, 1);
    testing::internal::CaptureStderr();
    const int code = host::Run(args.argc(), args.argv(), TestProgram());
    const std::string errors = testing::internal::GetCapturedStderr();
    // Restored before the checks, because gtest reports failures on standard output.
    dup2(saved, 1);
    close(full);
    close(saved);
    // The failed write leaves the stream's error flag set, which would otherwise carry over into
    // the next round and later tests.
    std::clearerr(stdout);
    EXPECT_EQ(code, host::kExitCannotWrite) << option;
    EXPECT_NE(errors.find("cannot write the output"), std::string::npos) << option << ": " << errors;
  }
}

}  // namespace
