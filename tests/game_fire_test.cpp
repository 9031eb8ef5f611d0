// Firing: one flight step per retrace, the whole-number launch speed, and
// the crater or sea patch painted where the shell comes down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <vector>

#include "game/fire.h"
#include "game/imageset.h"
#include "game/terrain.h"
#include "game/trajectory.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "raster/quad.h"
#include "support/game_screen.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using testing_support::GameScreen;

constexpr int kRows = testing_support::kGameRows;
constexpr uint32_t kBlockBytes = vesa::kImageHeaderBytes + 16 * 16 * 2;

class FireTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(machine::Settings{}); }

  // The game's screen on a PC powered on with `settings`, a terrain
  // generated as the game does (after Randomize), the blocks and a pattern.
  void Start(const machine::Settings& settings) {
    testing_support::PowerOn(settings);
    vesa::InitDriver();
    vesa::SetMode(0x111, false);
    vesa::MaxY = 600;
    vesa::SetScanLineLength(1560);
    pc::Randomize();
    game::GenerateTerrain();
    // Distinct pictures for the blocks the shot uses; the shell has a
    // transparent (0) border.
    Capture(game::ShellImage, 0x0800, true);
    Capture(game::ShellBackground, 0x0000, false);
    Capture(game::CrashImage, 0x4000, false);
    Capture(game::TileImages[game::Sea], 0x001F, false);
    FillPattern();
  }
  void TearDown() override {
    for (vesa::ImageBlock* block : {&game::ShellImage, &game::ShellBackground, &game::CrashImage,
                                    &game::TileImages[game::Sea]}) {
      vesa::FreeImageBlock(*block);
    }
    game::ReleaseTerrain();
  }

  static void Capture(vesa::ImageBlock& block, uint16_t base, bool border) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool edge = x < 3 || x > 12 || y < 3 || y > 12;
        testing_support::SetPixel(x, y, border && edge ? 0 : static_cast<uint16_t>(base + x * 37 + y * 101 + 1));
      }
    }
    block = vesa::NewImageBlock(kBlockBytes, "test");
    vesa::GetImage(0, 0, 15, 15, block);
  }

  static void FillPattern() {
    auto memory = machine::VideoMemory();
    uint32_t state = 777;
    for (size_t i = 0; i < static_cast<size_t>(kRows) * vesa::LineBytes; ++i) {
      state = state * 1103515245u + 12345u;
      memory[i] = static_cast<uint8_t>(state >> 16);
    }
  }

  static void SetScreen(const std::vector<uint8_t>& picture) {
    std::copy(picture.begin(), picture.end(), machine::VideoMemory().begin());
  }

  static void Flatten(int8_t height, uint8_t tile) {
    for (int x = 0; x <= game::kGeneratedX; ++x) {
      for (int y = 0; y <= game::kGeneratedY; ++y) (*game::terrain)[x][y] = {height, tile};
    }
  }

  // Frames the shot takes, and the screen it leaves.
  static uint64_t Fire(int16_t x, int16_t y, double aimCos, double aimSin, double speed) {
    const uint64_t before = machine::Retraces();
    game::FireShell(x, y, aimCos, aimSin, speed);
    return machine::Retraces() - before;
  }
};

TEST_F(FireTest, PaintsTheImpactAtTheShellsLastPoint) {
  struct Case {
    const char* what;
    int8_t height;
    uint8_t tile;
    double aimCos, speed;
    uint64_t frames;
    int16_t originX, originY;  // the last point: grid point (50 + steps x cos, 50)
    bool sea;
    uint8_t brightness;
  } cases[] = {
      // Before any aim: 5 steps over the tank, landing 2 below its point.
      {"still aim", 0, game::Grass, 0.0, 0.0, 5, 660, 420 + 2, false, 255},
      // 9 steps of 10 pixels, landing 1 below ground level.
      {"speed 3 along x", 0, game::Beach, 1.0, 3.0, 9, 660 + 90, 420 + 1, false, 255},
      {"sea at -25", -25, game::Sea, 0.0, 0.0, 5, 660, 420 + 27, true, 108},
      {"sea at -80", -80, game::Sea, 0.0, 0.0, 5, 660, 420 + 82, true, 48},
      {"sea at -5", -5, game::Sea, 0.0, 0.0, 5, 660, 420 + 7, true, 128},
  };
  const auto background = GameScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flatten(c.height, c.tile);
    SetScreen(background);
    EXPECT_EQ(Fire(50, 50, c.aimCos, 0.0, c.speed), c.frames);
    const auto shot = GameScreen();
    SetScreen(background);
    raster::DrawShadedQuad(c.originX, c.originY, {9, 0}, {-9, 7}, {1, 7},
                           c.sea ? game::TileImages[game::Sea] : game::CrashImage, c.brightness);
    EXPECT_TRUE(shot == GameScreen()) << "the sprite is gone, the impact painted, nothing else";
  }
}

TEST_F(FireTest, CraterTakesTheShapeOfTheCellHit) {
  // A slope within the facing limit: the neighbours at y + 1 seven higher.
  Flatten(0, game::Grass);
  (*game::terrain)[59][51].height = 7;
  (*game::terrain)[60][51].height = 7;
  (*game::terrain)[60][50].height = 3;
  const auto background = GameScreen();
  EXPECT_EQ(Fire(50, 50, 1.0, 0.0, 3.0), 9u);
  const auto shot = GameScreen();
  SetScreen(background);
  raster::DrawShadedQuad(750, 421, {9, -3}, {-9, 0}, {1, 0}, game::CrashImage, 255);
  EXPECT_TRUE(shot == GameScreen());
}

TEST_F(FireTest, NothingIsPaintedWhereTheCellFacesAway) {
  struct Case {
    int x, y;
  } raised[] = {{59, 51}, {60, 51}};  // (x, y + 1) or (x + 1, y + 1) of the impact cell (59, 50)
  const auto background = GameScreen();
  for (const Case& c : raised) {
    SCOPED_TRACE(c.x);
    Flatten(0, game::Grass);
    (*game::terrain)[c.x][c.y].height = 8;
    SetScreen(background);
    EXPECT_EQ(Fire(50, 50, 1.0, 0.0, 3.0), 9u);
    EXPECT_TRUE(GameScreen() == background);
  }
}

TEST_F(FireTest, LaunchSpeedIsRoundedToAWholeNumber) {
  // On flat ground at 0 a vertical speed of 10 lands after 22 steps, 11
  // after 24 and 12 after 26.
  Flatten(0, game::Grass);
  const struct {
    double speed;
    uint64_t frames;
  } cases[] = {{10.0, 22}, {10.25, 22}, {10.5, 22}, {11.0, 24}, {11.5, 26}, {12.0, 26}};
  for (const auto& c : cases) {
    EXPECT_EQ(Fire(10, 50, 1.0, 0.0, c.speed), c.frames) << c.speed;
  }
}

TEST_F(FireTest, ShellIsShownOnEveryFrameOfItsFlight) {
  Flatten(0, game::Grass);
  const auto background = GameScreen();
  // Watch the screen at each retrace: the sprite at the shell's point.
  static std::vector<std::vector<uint8_t>> frames;
  frames.clear();
  machine::SetRetraceHook([] { frames.push_back(GameScreen()); });
  game::FireShell(50, 50, 1.0, 0.0, 3.0);
  machine::SetRetraceHook(nullptr);
  ASSERT_EQ(frames.size(), 9u);
  const int altitudes[] = {11, 13, 14, 14, 13, 11, 8, 4, -1};
  for (int step = 0; step < 9; ++step) {
    const int sx = 660 + 10 * (step + 1);
    const int sy = 420 - altitudes[step];
    const size_t centre = static_cast<size_t>(sy + 8) * vesa::LineBytes + static_cast<size_t>(sx + 8) * 2;
    const size_t corner = static_cast<size_t>(sy) * vesa::LineBytes + static_cast<size_t>(sx) * 2;
    uint16_t expected = static_cast<uint16_t>(0x0800 + 8 * 37 + 8 * 101 + 1);
    EXPECT_EQ(frames[step][centre] | frames[step][centre + 1] << 8, expected) << step;
    EXPECT_EQ(frames[step][corner], background[corner]) << "transparent corner, step " << step;
  }
}

TEST_F(FireTest, ShotLeavingTheMapEndsWithoutAnImpact) {
  struct Case {
    int16_t x, y;
    double aimCos, aimSin, speed;
    uint64_t frames;
  } cases[] = {
      {115, 50, 1.0, 0.0, 3.0, 5},   // the sixth step is over x = 121
      {5, 50, -1.0, 0.0, 3.0, 5},    // x = -1
      {50, 2, 0.0, -1.0, 3.0, 2},    // y = -1
      {50, 97, 0.0, 1.0, 30.0, 3},   // y = 101
  };
  Flatten(0, game::Grass);
  const auto background = GameScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(Fire(c.x, c.y, c.aimCos, c.aimSin, c.speed), c.frames);
    EXPECT_TRUE(GameScreen() == background);
  }
}

TEST_F(FireTest, ImpactWhoseNeighboursLieOffTheMapPaintsNothing) {
  // Landing over x = 120 (or y = 100): the neighbour at x + 1 (y + 1) is
  // outside the generated area.
  Flatten(0, game::Grass);
  const auto background = GameScreen();
  EXPECT_EQ(Fire(120, 60, 0.0, 0.0, 0.0), 5u);
  EXPECT_TRUE(GameScreen() == background);
  EXPECT_EQ(Fire(50, 100, 0.0, 0.0, 0.0), 5u);
  EXPECT_TRUE(GameScreen() == background);
  // One cell further in, the crater is painted.
  EXPECT_EQ(Fire(119, 60, 0.0, 0.0, 0.0), 5u);
  EXPECT_FALSE(GameScreen() == background);
}

TEST_F(FireTest, AFlightPastTheRightEdgeLeavesOnlyTheCrater) {
  // From cell (90, 45) at -66 degrees and speed 22 over flat ground: steps
  // 41 to 46 put the shell at x 1566 to 1623, beyond the drawing area's
  // last column 1559, with y > 0; it comes down at the last of them. Those
  // steps show no shell (nothing saved, drawn or restored); each still
  // takes its retrace.
  Flatten(0, game::Grass);
  const double angle = -66.0 / 180.0 * std::numbers::pi;
  const double aimCos = std::cos(angle);
  const double aimSin = std::sin(angle);
  game::FlightWalk walk;
  game::StartWalk(walk, 90, 45, 22.0);
  int beyond = 0;
  while (game::StepWalk(walk, aimCos, aimSin) == game::WalkResult::kFlying) {
    if (walk.sx > vesa::MaxX && walk.sy > 0) ++beyond;
  }
  ASSERT_EQ(vesa::MaxX, 1559);
  ASSERT_EQ(walk.steps, 46);
  ASSERT_EQ(beyond, 5);  // and the landing step
  ASSERT_EQ(walk.sx, 1623);

  const auto background = GameScreen();
  // The saved background at each retrace: the steps beyond the edge save
  // nothing, so it stays as step 40 left it.
  static std::vector<std::vector<uint8_t>> saved;
  saved.clear();
  machine::SetRetraceHook([] {
    saved.emplace_back(game::ShellBackground.data, game::ShellBackground.data + game::ShellBackground.size);
  });
  EXPECT_EQ(Fire(90, 45, aimCos, aimSin, 22.0), 46u);
  machine::SetRetraceHook(nullptr);
  ASSERT_EQ(saved.size(), 46u);
  EXPECT_TRUE(saved[39] != saved[38]);
  for (size_t step = 41; step <= 46; ++step) EXPECT_TRUE(saved[step - 1] == saved[39]) << step;
  const auto shot = GameScreen();
  SetScreen(background);
  raster::DrawShadedQuad(walk.sx, walk.sy, {9, 0}, {-9, 7}, {1, 7}, game::CrashImage, 255);
  const auto expected = GameScreen();
  size_t changed = 0;
  for (size_t i = 0; i < shot.size(); i += 2) {
    if (shot[i] != expected[i] || shot[i + 1] != expected[i + 1]) ++changed;
  }
  EXPECT_EQ(changed, 0u) << "pixels changed beyond the crater";
}

TEST_F(FireTest, TheFlightPastTheRightEdgeOnTheSeed1TerrainChangesOnlyTheCratersPlace) {
  // The play that showed the fault: seed 1, the tank on cell (90, 45),
  // -66 degrees, speed 22; seven steps at x 1589 to 1657 with y > 0, the
  // last where the shell comes down. Every pixel that changes lies
  // within the crater's reach of the landing point (its linear address
  // wraps into the next row there, as the crater's own does).
  TearDown();
  machine::Settings settings;
  settings.fixedSeed = true;
  settings.seed = 1;
  Start(settings);
  const double angle = -66.0 / 180.0 * std::numbers::pi;
  const double aimCos = std::cos(angle);
  const double aimSin = std::sin(angle);
  game::FlightWalk walk;
  game::StartWalk(walk, 90, 45, 22.0);
  std::vector<int> beyond;
  game::WalkResult result;
  do {
    result = game::StepWalk(walk, aimCos, aimSin);
    if (result != game::WalkResult::kEnded && walk.sx > vesa::MaxX && walk.sy > 0) beyond.push_back(walk.sx);
  } while (result == game::WalkResult::kFlying);
  ASSERT_EQ(result, game::WalkResult::kLanded);
  ASSERT_EQ(beyond.size(), 7u);
  ASSERT_EQ(beyond.front(), 1589);
  ASSERT_EQ(beyond.back(), 1657);

  const auto background = GameScreen();
  Fire(90, 45, aimCos, aimSin, 22.0);
  const auto shot = GameScreen();
  size_t changed = 0;
  size_t astray = 0;
  for (size_t i = 0; i < shot.size(); i += 2) {
    if (shot[i] == background[i] && shot[i + 1] == background[i + 1]) continue;
    ++changed;
    const long pixel = static_cast<long>(i / 2);
    bool near = false;
    for (long dy = -16; dy <= 24 && !near; ++dy) {
      const long dx = pixel - (walk.sy + dy) * 1560L - walk.sx;
      near = dx >= -10 && dx <= 11;
    }
    if (!near) ++astray;
  }
  EXPECT_GT(changed, 0u) << "the crater is painted";
  EXPECT_EQ(astray, 0u) << "of " << changed << " changed pixels";
}

}  // namespace
