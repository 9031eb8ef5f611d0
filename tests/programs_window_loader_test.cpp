// The window module is never loaded from the current folder, even when the
// program cannot find its own (no /proc): tankfield started in a folder
// that holds a planted libtankfield-window.so, with /proc hidden in a
// mount namespace of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCannotIsolate = 77;

bool WriteSmall(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return done;
}

// In the child: a mount namespace (inside a user namespace when not root)
// where /proc is an empty tmpfs.
bool HideProc() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteSmall("/proc/self/setgroups", "deny");
    if (!WriteSmall("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteSmall("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

TEST(WindowLoader, WithoutProcNoModuleIsTakenFromTheCurrentFolder) {
  testing_support::TempDataDir dir("window_loader", true);
  const fs::path here = dir.path();
  fs::create_directories(here / "lib" / "tankfield");
  fs::copy_file(PLANTED_MODULE, here / "libtankfield-window.so");
  fs::copy_file(PLANTED_MODULE, here / "lib" / "tankfield" / "libtankfield-window.so");
  const fs::path mark = here / "mark.txt";
  const fs::path errors = here / "errors.txt";
  const std::string program = testing_support::BinaryDir() + "/bin/tankfield";
  const std::string data = testing_support::DataDir();

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!HideProc()) _exit(kCannotIsolate);
    if (chdir(here.c_str()) != 0) _exit(kCannotIsolate);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(kCannotIsolate);
    dup2(fd, 2);
    setenv("PLANTED_MARK", mark.c_str(), 1);
    execl(program.c_str(), "tankfield", "--seed", "1", "--data", data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kCannotIsolate) GTEST_SKIP() << "no mount namespace to hide /proc in";
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(fs::exists(mark)) << "a planted library in the current folder was loaded; " << said;
#if !defined(__SANITIZE_ADDRESS__)
  // (A sanitized build's leak checker needs /proc at exit, and its options
  // come from /proc too: it ends the run with its own code.)
  EXPECT_EQ(WEXITSTATUS(status), 69) << said;
#endif
  EXPECT_NE(said.find("the window module libtankfield-window.so is missing (looked for '/"), std::string::npos)
      << said;
  EXPECT_NE(said.find("own folder is unknown"), std::string::npos) << said;
}

}  // namespace
