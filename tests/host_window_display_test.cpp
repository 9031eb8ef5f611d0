// Without a display the window back-end refuses, with a message that
// points to --headless, and the host exits with 69; it does not fall back
// on SDL's drivers that show nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

bool entered = false;
void Program() { entered = true; }

int RunWindow(std::string& stderrText) {
  std::vector<std::string> args = {"prog", "--seed", "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const host::Program program{"prog", "1.0", Program, {}};
  testing::internal::CaptureStderr();
  const int code = host::Run(static_cast<int>(args.size()), argv.data(), program);
  stderrText = testing::internal::GetCapturedStderr();
  return code;
}

TEST(WindowDisplay, NoXServerMeansExit69AndAHint) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", ":4242", 1);  // nobody listens there
  std::string text;
  EXPECT_EQ(RunWindow(text), host::kExitNoDisplay);
  EXPECT_FALSE(entered);
  EXPECT_NE(text.find("--headless"), std::string::npos) << text;
}

TEST(WindowDisplay, NoDisplayAtAllIsNotAnInvisibleWindow) {
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_RUNTIME_DIR");
  std::string text;
  EXPECT_EQ(RunWindow(text), host::kExitNoDisplay) << text;
  EXPECT_FALSE(entered);
  EXPECT_NE(text.find("no display"), std::string::npos) << text;
  // Nothing of the libraries' before our own message.
  EXPECT_EQ(text.rfind("prog: cannot open a window: no display", 0), 0u) << text;
}

}  // namespace
