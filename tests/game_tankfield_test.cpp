// The tankfield main loop: the aim rules, the scrolling limits, the move
// rule, and whole runs of the main routine driven from the retrace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/fire.h"
#include "game/imageset.h"
#include "game/render.h"
#include "game/tankfield.h"
#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "support/game_screen.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace {

using game::AimState;

TEST(TankfieldAim, LaunchSpeedStaysWithinOneToThirty) {
  const struct {
    int16_t dy;
    double speed;
  } cases[] = {{0, 1.0}, {20, 5.0}, {200, 30.0}, {-40, 1.0}, {6, 1.5}};
  for (const auto& c : cases) {
    AimState aim{};
    game::TurnAim(aim, 0, c.dy);
    EXPECT_EQ(aim.launchSpeed, c.speed) << c.dy;
  }
  AimState aim{};
  game::TurnAim(aim, 0, 100);  // 25
  game::TurnAim(aim, 0, -8);   // 23
  EXPECT_EQ(aim.launchSpeed, 23.0);
}

TEST(TankfieldAim, GunTurnsByHalfTheMotionRoundedToEven) {
  const struct {
    int16_t dx;
    int16_t turn;
  } cases[] = {{1, 0}, {-1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {-3, -2}, {-5, -2}, {32767, 16384}};
  for (const auto& c : cases) {
    AimState aim{};
    game::TurnAim(aim, c.dx, 0);
    EXPECT_EQ(aim.aimAzimuth, c.turn) << c.dx;
  }
}

TEST(TankfieldAim, AzimuthIsNeverReducedAndWrapsInSixteenBits) {
  AimState aim{};
  for (int i = 0; i < 5; ++i) game::TurnAim(aim, 160, 0);  // 5 x 80
  EXPECT_EQ(aim.aimAzimuth, 400);
  EXPECT_NEAR(aim.aimCos, std::cos(40 / 180.0 * std::numbers::pi), 1e-12);
  EXPECT_NEAR(aim.aimSin, std::sin(40 / 180.0 * std::numbers::pi), 1e-12);

  aim.aimAzimuth = 32767;
  game::TurnAim(aim, 2, 0);
  EXPECT_EQ(aim.aimAzimuth, -32768);
  EXPECT_NEAR(aim.aimCos, std::cos(-32768 / 180.0 * std::numbers::pi), 1e-12);

  aim = {};
  game::TurnAim(aim, 180, 0);  // 90 degrees: along +y
  EXPECT_NEAR(aim.aimCos, 0.0, 1e-15);
  EXPECT_EQ(aim.aimSin, 1.0);
}

TEST(TankfieldScroll, DisplayStartStaysWithinTheVirtualScreen) {
  const struct {
    uint16_t start;
    int16_t delta;
    uint16_t last, visible;
    uint16_t expected;
  } cases[] = {
      {0, -5, 1559, 640, 0},       {10, 5, 1559, 640, 15},     {900, 50, 1559, 640, 919},
      {919, 1, 1559, 640, 919},    {0, 32767, 1559, 640, 919}, {65535, 32767, 1559, 640, 919},
      {5, -32768, 1559, 640, 0},   {100, 50, 600, 480, 120},   {120, -121, 600, 480, 0},
      {0, 10, 639, 640, 0},  // no room to scroll
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::ScrollTarget(c.start, c.delta, c.last, c.visible), c.expected)
        << c.start << " + " << c.delta;
  }
}

TEST(TankfieldMove, KeysLeadToTheFourNeighbours) {
  const struct {
    uint8_t key;
    int16_t x, y;
  } cases[] = {{'6', 51, 50}, {'4', 49, 50}, {'2', 50, 51}, {'8', 50, 49}};
  for (const auto& c : cases) {
    int16_t x = 50, y = 50;
    EXPECT_TRUE(game::MoveTarget(c.key, x, y));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  for (uint8_t key : {uint8_t{'5'}, uint8_t{'0'}, uint8_t{'7'}, uint8_t{'9'}, uint8_t{0}, uint8_t{27}, uint8_t{'a'}}) {
    int16_t x = 50, y = 50;
    EXPECT_FALSE(game::MoveTarget(key, x, y)) << int(key);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
  }
}

class TankfieldMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartGameScreen();
    game::GenerateTerrain();
  }
  void TearDown() override { game::ReleaseTerrain(); }
};

TEST_F(TankfieldMapTest, TankKeepsOffSeaTreesAndTheMapsEdge) {
  (*game::terrain)[51][50].tile = game::Grass;
  (*game::terrain)[52][50].tile = game::Tree;
  (*game::terrain)[119][50].tile = game::Grass;
  (*game::terrain)[60][1].tile = game::Grass;
  const struct {
    int16_t x, y;
    bool allowed;
  } cases[] = {
      {51, 50, true},  {52, 50, false},  {30, 30, false},  // grass, tree, sea
      {119, 50, true}, {120, 50, false},                   // x + 1 must be generated
      {60, 99, false}, {60, 100, false},                   // sprite below row 600; y + 1
      {-1, 50, false}, {60, -1, false},  {60, 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::TankMayEnter(c.x, c.y), c.allowed) << c.x << "," << c.y;
  }
}

// Whole runs of the main routine on the bundled pictures, the input given
// and the screen watched from the retrace hook.
class TankfieldRunTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kSettled = 300;  // retraces: start-up is long over

  void SetUp() override {
    machine::Settings settings;
    settings.dataDir = testing_support::DataDir();
    settings.fixedSeed = true;
    settings.seed = 4242;
    testing_support::PowerOn(settings);
    vesa::InitDriver();
    hookScreen.clear();
  }
  void TearDown() override { machine::SetRetraceHook(nullptr); }

  static std::vector<uint8_t> VirtualScreen() {
    const auto memory = machine::VideoMemory();
    return {memory.begin(), memory.begin() + 601 * 3120};
  }

  // Runs the main routine; at retrace kSettled the screen and the map are
  // kept and Esc is pressed.
  static void RunUntilSettled() {
    machine::SetRetraceHook([] {
      if (machine::Retraces() == kSettled) {
        hookScreen = VirtualScreen();
        std::memcpy(hookTerrain, game::terrain, sizeof(game::TerrainMap));
        machine::PushKey(27, 0x01);
      }
    });
    try {
      game::TankfieldMain();
    } catch (const machine::ProgramEnd& end) {
      FAIL() << "the program ended with code " << end.code;
    }
    machine::SetRetraceHook(nullptr);
  }

  static inline std::vector<uint8_t> hookScreen;
  static inline game::TerrainMap hookTerrain;
};

TEST_F(TankfieldRunTest, FiringBeforeAnyAimPassesZeros) {
  RunUntilSettled();
  ASSERT_FALSE(hookScreen.empty());
  const std::vector<uint8_t> idle = hookScreen;
  std::vector<uint8_t> idleTerrain(sizeof hookTerrain);
  std::memcpy(idleTerrain.data(), hookTerrain, sizeof hookTerrain);
  EXPECT_TRUE(vesa::MaxY == 600 && vesa::MaxX == 1559);

  // The same start, with key 5 waiting.
  testing_support::PowerOn({.dataDir = testing_support::DataDir(), .fixedSeed = true, .seed = 4242});
  vesa::InitDriver();
  machine::PushKey('5', 0x4C);
  RunUntilSettled();
  const std::vector<uint8_t> fired = hookScreen;
  ASSERT_EQ(std::memcmp(idleTerrain.data(), hookTerrain, sizeof hookTerrain), 0);
  ASSERT_FALSE(fired == idle);

  // What a shot with cosine, sine and speed 0.0 paints on the idle screen.
  vesa::SetMode(0x111, false);
  vesa::MaxY = 600;
  game::LoadImageSet();
  vesa::SetScanLineLength(1560);
  game::GenerateTerrain();
  std::memcpy(game::terrain, hookTerrain, sizeof hookTerrain);
  std::copy(idle.begin(), idle.end(), machine::VideoMemory().begin());
  game::FireShell(50, 50, 0.0, 0.0, 0.0);
  EXPECT_TRUE(VirtualScreen() == fired);
  game::ReleaseTerrain();
  game::ReleaseImageSet();
}

TEST_F(TankfieldRunTest, ScrollingStopsAtTheFourLimits) {
  // Right button held; each stage moves far in one direction and looks at
  // the display start a few retraces later.
  static const struct {
    int dx, dy;
    uint32_t startX, startY;
  } stages[] = {{4000, 0, 919, 0}, {0, 4000, 919, 120}, {-4000, 0, 0, 120}, {0, -4000, 0, 0}};
  static int stage = -1;
  static std::vector<std::pair<uint32_t, uint32_t>> seen;
  stage = -1;
  seen.clear();
  machine::SetRetraceHook([] {
    const uint64_t now = machine::Retraces();
    if (now < kSettled) return;
    // The motion comes a retrace after the press: motion that the loop
    // reads while no button is down is thrown away.
    if ((now - kSettled) % 10 == 1 && stage >= 0 && stage < 4) {
      machine::MoveMouse(stages[stage].dx, stages[stage].dy);
    }
    if ((now - kSettled) % 10 != 0) return;
    if (stage >= 0) seen.push_back({machine::Display().startX, machine::Display().startY});
    ++stage;
    if (stage < 4) {
      machine::SetMouseButtons(2);
    } else if (stage == 4) {
      machine::SetMouseButtons(0);
      machine::PushKey(27, 0x01);
    }
  });
  try {
    game::TankfieldMain();
  } catch (const machine::ProgramEnd& end) {
    FAIL() << "the program ended with code " << end.code;
  }
  machine::SetRetraceHook(nullptr);
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].first, stages[i].startX) << i;
    EXPECT_EQ(seen[i].second, stages[i].startY) << i;
  }
}

}  // namespace
