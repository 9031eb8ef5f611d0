// The tankfield executable run headless with the scripts of
// tests/scripts/tankfield_*.txt and seed 1: the start-up picture against its
// golden image, moves, scrolling, aiming and firing, and the end in text
// mode.
//
// To regenerate the golden image after a deliberate change of the picture:
//   TANKFIELD_UPDATE_GOLDEN=1 build/tests/programs_tests --gtest_filter='TankfieldProgram.*'
// which writes tests/golden/tankfield_start.png instead of comparing; look
// at it before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/outputs/png.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool Empty() const { return right < left; }
};

class TankfieldProgram : public testing::Test {
 protected:
  // Runs the executable headless in the test's folder with seed 1 and the
  // script tests/scripts/NAME; gives its exit code.
  int Run(const std::string& script, const std::string& extra = "") {
    return testing_support::RunProgram(dir_.path(), "bin/tankfield",
                                       "--headless --seed 1 --script '" + testing_support::SourceDir() +
                                           "/tests/scripts/" + script + "' " + extra)
        .code;
  }

  machine::Picture Shot(const std::string& name) const {
    machine::Picture picture;
    std::string error;
    EXPECT_TRUE(host::ReadPng((dir_ / name).string(), picture, error)) << name << ": " << error;
    return picture;
  }

  static bool Same(const machine::Picture& a, const machine::Picture& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
  }

  // The smallest rectangle holding every pixel that differs.
  static Box Difference(const machine::Picture& a, const machine::Picture& b) {
    Box box{a.width, a.height, -1, -1};
    if (a.width != b.width || a.height != b.height) return {0, 0, a.width - 1, a.height - 1};
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
        if (!std::equal(&a.rgb[at], &a.rgb[at] + 3, &b.rgb[at])) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x);
          box.bottom = std::max(box.bottom, y);
        }
      }
    }
    return box;
  }

  static machine::Picture Crop(const machine::Picture& p, int left, int top, int width, int height) {
    machine::Picture out{width, height, {}};
    for (int y = top; y < top + height; ++y) {
      const auto row = p.rgb.begin() + (static_cast<ptrdiff_t>(y) * p.width + left) * 3;
      out.rgb.insert(out.rgb.end(), row, row + width * 3);
    }
    return out;
  }

  // Kept for a look when the test fails.
  testing_support::TempDataDir dir_{"tankfield_program", true};
};

// The tank's sprite on its start cell (50, 50), height 73: grid point
// (660, 347), sprite (652, 332)..(667, 347).
constexpr Box kStartSprite{652, 332, 667, 347};

bool Inside(const Box& inner, const Box& outer) {
  return inner.Empty() || (inner.left >= outer.left && inner.top >= outer.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

TEST_F(TankfieldProgram, StartUpPictureMatchesTheGoldenImage) {
  ASSERT_EQ(Run("tankfield_start.txt", "--dump-terrain terrain.bin"), 0);
  const machine::Picture start = Shot("tankfield_start_virtual.png");
  EXPECT_EQ(start.width, 1560);
  EXPECT_EQ(start.height, 601);
  const std::string golden = testing_support::SourceDir() + "/tests/golden/tankfield_start.png";
  if (std::getenv("TANKFIELD_UPDATE_GOLDEN") != nullptr) {
    fs::copy_file(dir_ / "tankfield_start_virtual.png", golden, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden;
  }
  machine::Picture expected;
  std::string error;
  ASSERT_TRUE(host::ReadPng(golden, expected, error)) << error;
  EXPECT_TRUE(Same(start, expected)) << "the start-up picture differs from " << golden;

  // The view shows the virtual screen from (0, 0); after Esc, text mode.
  EXPECT_TRUE(Same(Shot("tankfield_start_view.png"), Crop(start, 0, 0, 640, 480)));
  const machine::Picture text = Shot("tankfield_start_text.png");
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);

  // The map block as held: 121 x 151 cells x-major, never-written cells 0.
  std::ifstream dump(dir_ / "terrain.bin", std::ios::binary);
  const std::vector<char> map((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  ASSERT_EQ(map.size(), 121u * 151u * 2u);
  auto cell = [&](int x, int y) { return &map[(static_cast<size_t>(x) * 151 + y) * 2]; };
  EXPECT_EQ(cell(0, 0)[0], 55);
  EXPECT_EQ(cell(0, 0)[1], 10);  // Road
  EXPECT_EQ(cell(50, 50)[0], 73);
  EXPECT_EQ(cell(22, 34)[0], -80);
  EXPECT_EQ(cell(22, 34)[1], 0);  // Sea
  EXPECT_EQ(cell(120, 100)[0], 32);
  EXPECT_TRUE(std::all_of(cell(60, 101), cell(60, 101) + 100, [](char c) { return c == 0; }));
}

TEST_F(TankfieldProgram, TankMovesInFourDirectionsAndStopsAtSeaTreesAndTheEdge) {
  ASSERT_EQ(Run("tankfield_moves.txt"), 0);
  // Refused moves erase the tank and draw it again on the same cell.
  const char* refused[][2] = {
      {"moves_02_left.png", "moves_03_tree.png"},
      {"moves_04_beach.png", "moves_05_sea.png"},
      {"moves_06_top.png", "moves_07_edge.png"},
      {"moves_08_down.png", "moves_09_extended.png"},  // an extended key is no game key
  };
  for (const auto& pair : refused) {
    EXPECT_TRUE(Same(Shot(pair[0]), Shot(pair[1]))) << pair[1];
  }
  const char* moved[][2] = {
      {"moves_01_right.png", "moves_02_left.png"},
      {"moves_03_tree.png", "moves_04_beach.png"},
      {"moves_07_edge.png", "moves_08_down.png"},
  };
  for (const auto& pair : moved) {
    EXPECT_FALSE(Same(Shot(pair[0]), Shot(pair[1]))) << pair[1];
  }
  // Key 6 then key 4: only the tank's start cell and the one east of it
  // were redrawn, around grid points (660, 347) and (670, 351).
  const Box changed = Difference(Shot("moves_01_right.png"), Shot("moves_02_left.png"));
  EXPECT_TRUE(Inside(changed, {640, 320, 690, 370}));
  EXPECT_EQ(Shot("moves_10_text.png").width, 720);
}

// Keys beyond the 15 the BIOS keyboard buffer holds wait for the program to
// read: moves back and forth, then Esc and the key that returns to DOS,
// all in one retrace, end the game (a key dropped would leave it waiting
// and the run would linger, 124).
TEST_F(TankfieldProgram, KeysInARowBeyondTheBiosBufferAllArrive) {
  for (int keys : {15, 16, 40}) {
    std::string script;
    for (int i = 0; i < keys - 2; ++i) script += i % 2 ? "key 4\n" : "key 6\n";
    script += "key esc\nkey enter\n";
    const fs::path file = dir_ / "keys.txt";
    std::ofstream(file) << script;
    const testing_support::ProgramRun run = testing_support::RunProgram(
        dir_.path(), "bin/tankfield", "--headless --seed 1 --linger 60 --script '" + file.string() + "'");
    EXPECT_EQ(run.code, 0) << keys << " keys: " << run.errors;
  }
}

TEST_F(TankfieldProgram, ScrollingStopsAtTheFourLimits) {
  ASSERT_EQ(Run("tankfield_scroll.txt"), 0);
  const machine::Picture world = Shot("scroll_virtual.png");
  const struct {
    const char* shot;
    int x, y;
  } views[] = {
      {"scroll_1_right.png", 919, 0}, {"scroll_2_bottom.png", 919, 120},
      {"scroll_3_left.png", 0, 120},  {"scroll_4_top.png", 0, 0},
      {"scroll_5_inside.png", 300, 50}, {"scroll_6_released.png", 300, 50},
  };
  for (const auto& view : views) {
    EXPECT_TRUE(Same(Shot(view.shot), Crop(world, view.x, view.y, 640, 480))) << view.shot;
  }
  EXPECT_EQ(Shot("scroll_7_text.png").height, 400);
}

TEST_F(TankfieldProgram, AimingShowsTheTrajectoryAndFiringLeavesCraters) {
  ASSERT_EQ(Run("tankfield_aim.txt"), 0);
  // The trajectory is shown while the left button is held and erased
  // without a trace; at azimuth 0 (sine 0) not even the sprite is put.
  EXPECT_FALSE(Same(Shot("aim_01_trajectory.png"), Shot("aim_00_start.png")));
  EXPECT_TRUE(Same(Shot("aim_02_released.png"), Shot("aim_00_start.png")));

  // Shots that come down paint one cell-sized patch; shots that leave the
  // map paint nothing.
  const char* landed[][2] = {
      {"aim_02_released.png", "aim_03_crater.png"},       // sea east of the tank
      {"aim_10_before_north.png", "aim_11_crater_north.png"},  // sea beyond the hill
      {"aim_13_before_hill.png", "aim_14_crater_hill.png"},    // on the hill
  };
  for (const auto& pair : landed) {
    const Box box = Difference(Shot(pair[0]), Shot(pair[1]));
    ASSERT_FALSE(box.Empty()) << pair[1];
    EXPECT_LE(box.right - box.left, 20) << pair[1];
    EXPECT_LE(box.bottom - box.top, 24) << pair[1];
  }
  EXPECT_TRUE(Same(Shot("aim_04_before_west.png"), Shot("aim_05_after_west.png")));
  EXPECT_TRUE(Same(Shot("aim_07_before_south.png"), Shot("aim_08_after_south.png")));

  // Aiming with a non-zero sine leaves the tank sprite and nothing else.
  EXPECT_TRUE(Inside(Difference(Shot("aim_03_crater.png"), Shot("aim_04_before_west.png")),
                     kStartSprite));
  EXPECT_TRUE(Inside(Difference(Shot("aim_05_after_west.png"), Shot("aim_07_before_south.png")),
                     kStartSprite));
  EXPECT_FALSE(Same(Shot("aim_06_trajectory_south.png"), Shot("aim_07_before_south.png")));
  EXPECT_FALSE(Same(Shot("aim_12_trajectory_hill.png"), Shot("aim_13_before_hill.png")));

  const machine::Picture text = Shot("aim_15_text.png");
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);
}

}  // namespace
