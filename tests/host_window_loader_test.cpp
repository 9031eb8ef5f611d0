// Where the window module is looked for: beside the executable and in the
// install's library folders, and without the executable's folder only in
// the install's folder as an absolute path, never relative to the current
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/backend.h"

namespace {

TEST(WindowModulePaths, FromTheExecutablesFolder) {
  const auto paths = host::WindowModulePaths("/opt/tf/bin");
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/opt/tf/bin/libtankfield-window.so");
  EXPECT_EQ(paths[1], "/opt/tf/lib/tankfield/libtankfield-window.so");
}

TEST(WindowModulePaths, WithoutTheExecutablesFolderNothingRelative) {
  for (const char* unknown : {"", ".", "bin", "./bin"}) {
    const auto paths = host::WindowModulePaths(unknown);
    // The install's folder and the .deb's (one where they are the same).
    EXPECT_LE(paths.size(), 2u) << unknown;
    bool debs = false;
    for (const std::string& path : paths) {
      EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << unknown << ": " << path;
      EXPECT_EQ(std::filesystem::path(path).filename(), "libtankfield-window.so");
      debs = debs || path.rfind("/usr/lib/", 0) == 0;
    }
    EXPECT_TRUE(debs) << unknown << ": the .deb's folder is not among the places looked at";
  }
}

}  // namespace
