// The names of the window's hotkey recordings: taken when the recording
// begins, as a file made exclusively, so that two windows in one folder
// never share one and a clash is never an overwrite.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/outputs/video_capture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDataDir;

// A whole animated PNG: signature, animation chunk, the end chunk last.
bool WholeApng(const fs::path& path) {
  const std::string bytes = ReadText(path);
  return bytes.size() > 100 && bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 &&
         bytes.find("acTL") != std::string::npos && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One hotkey recording of `retraces` retraces in `folder`; its name.
bool RecordWithTheHotkey(const std::string& folder, int retraces, std::string& name, std::string& error) {
  if (!host::TakeVideoCaptureName(folder, "tankfield", name, error) ||
      !host::StartVideoCapture(name, host::CaptureOrigin::kHotkey, error)) {
    return false;
  }
  host::CaptureOrigin origin{};
  for (int i = 0; i < retraces; ++i) {
    if (!host::CaptureRetrace(error, origin)) return false;
  }
  return host::StopVideoCapture(error);
}

// Eight windows in one folder begin a recording at the same moment and
// hold it a while: eight names, eight whole recordings. (Names picked
// without being taken gave every window the first free name, and the
// recordings replaced one another.)
TEST(VideoNames, WindowsInOneFolderNeverShareAName) {
  testing_support::PowerOn();
  TempDataDir dir("video_names");
  constexpr int kWindows = 8;
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (int i = 0; i < kWindows; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::string name, error;
      _exit(RecordWithTheHotkey(dir.path().string(), 20, name, error) ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::vector<std::string> names = Names(dir.path());
  ASSERT_EQ(names.size(), size_t(kWindows));
  for (int i = 0; i < kWindows; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "tankfield-video-%04d.png", i + 1);
    EXPECT_EQ(names[size_t(i)], expected);
    EXPECT_TRUE(WholeApng(dir / names[size_t(i)])) << names[size_t(i)];
  }
}

TEST(VideoNames, TakenNamesAreSkippedAndNeverReplaced) {
  testing_support::PowerOn();
  TempDataDir dir("video_names");
  // Somebody's file, a link to nothing and a folder hold the first three.
  dir.Write("tankfield-video-0001.png", "somebody's\n");
  fs::create_symlink("nowhere", dir / "tankfield-video-0002.png");
  fs::create_directory(dir / "tankfield-video-0003.png");
  std::string name, error;
  ASSERT_TRUE(RecordWithTheHotkey(dir.path().string(), 3, name, error)) << error;
  EXPECT_EQ(fs::path(name).filename(), "tankfield-video-0004.png");
  EXPECT_TRUE(WholeApng(name));
  EXPECT_EQ(ReadText(dir / "tankfield-video-0001.png"), "somebody's\n");
  EXPECT_TRUE(fs::is_symlink(dir / "tankfield-video-0002.png"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // A file put in the taken name while recording is not replaced.
  ASSERT_TRUE(host::TakeVideoCaptureName(dir.path().string(), "tankfield", name, error)) << error;
  EXPECT_EQ(fs::path(name).filename(), "tankfield-video-0005.png");
  ASSERT_TRUE(host::StartVideoCapture(name, host::CaptureOrigin::kHotkey, error)) << error;
  fs::remove(name);
  dir.Write("tankfield-video-0005.png", "put there meanwhile\n");
  EXPECT_FALSE(host::StopVideoCapture(error));
  EXPECT_EQ(error, "cannot write '" + name + "': another file took its name meanwhile; not replaced");
  EXPECT_EQ(ReadText(name), "put there meanwhile\n");

  // A name taken for a recording that never began goes again.
  ASSERT_TRUE(host::TakeVideoCaptureName(dir.path().string(), "tankfield", name, error)) << error;
  EXPECT_EQ(fs::path(name).filename(), "tankfield-video-0006.png");
  EXPECT_TRUE(fs::exists(name));
  ASSERT_TRUE(host::TakeVideoCaptureName(dir.path().string(), "tankfield", name, error)) << error;
  EXPECT_EQ(fs::path(name).filename(), "tankfield-video-0006.png");
  EXPECT_EQ(Names(dir.path()).size(), 6u);

  // No name in a folder that cannot be written to.
  EXPECT_FALSE(host::TakeVideoCaptureName((dir / "missing").string(), "tankfield", name, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
