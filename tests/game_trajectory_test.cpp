// The flight walk and the trajectory display: the walk's steps, the hues,
// which segments are visible, and that an erase puts back what a draw
// covered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/imageset.h"
#include "game/render.h"
#include "game/tankfield.h"
#include "game/terrain.h"
#include "game/trajectory.h"
#include "platform/emulated/machine.h"
#include "support/game_screen.h"
#include "vesa/framebuffer.h"
#include "vesa/hls.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using game::FlightWalk;
using game::WalkResult;

using testing_support::GameScreen;
using testing_support::Pixel;

constexpr int kRows = testing_support::kGameRows;

// Mode 111h with the game's 1560 x 601 virtual screen and a generated map.
class TrajectoryTest : public ::testing::Test {
 protected:
  // The trail hue and the records are globals that outlive a test, so both are reset here. The
  // 0xAA fill is the mark that RecordUntouched looks for.
  void SetUp() override {
    testing_support::StartGameScreen();
    game::trailHue = 0;
    game::GenerateTerrain();
    std::memset(game::TrajectoryRecords, 0xAA, sizeof game::TrajectoryRecords);
  }
  void TearDown() override {
    // TankImage is filled by the sprite test alone; for the others there is no block to free.
    if (game::TankImage.data != nullptr) vesa::FreeImageBlock(game::TankImage);
    game::ReleaseTerrain();
  }

  // Gives the generated area one height and plain grass, so that a test can work out altitudes and
  // screen rows by hand.
  static void Flatten(int8_t height) {
    for (int x = 0; x <= game::kGeneratedX; ++x) {
      for (int y = 0; y <= game::kGeneratedY; ++y) {
        (*game::terrain)[x][y] = {height, game::Grass};
      }
    }
  }

  // Every pixel of the virtual screen a different-looking non-zero value.
  static void FillPattern() {
    auto memory = machine::VideoMemory();
    uint32_t state = 12345;
    for (size_t i = 0; i < static_cast<size_t>(kRows) * vesa::LineBytes; ++i) {
      // The generator starts from the same constant on each call, so the pattern repeats exactly.
      // Setting bit 0 keeps each byte, and with it each pixel, from being zero.
      state = state * 1103515245u + 12345u;
      memory[i] = static_cast<uint8_t>((state >> 16) | 1);
    }
  }

  // True while record n still holds the fill from SetUp. Tests use it to see how many records a
  // draw has taken.
  static bool RecordUntouched(int n) {
    for (uint8_t byte : game::TrajectoryRecords[n]) {
      if (byte != 0xAA) return false;
    }
    return true;
  }

  // Packs a hue as a 5-6-5 pixel, red on top. Nothing is masked here, so the Hls functions have to
  // return values already scaled to 5, 6 and 5 bits. The hue parameter is one byte, so sums above
  // 255 wrap.
  static uint16_t TrailColour(uint8_t hue) {
    return static_cast<uint16_t>(vesa::HlsRed(hue, 128, 255) << 11 |
                                 vesa::HlsGreen(hue, 128, 255) << 5 | vesa::HlsBlue(hue, 128, 255));
  }
};

TEST_F(TrajectoryTest, FlatGroundWalkTakesNineStepsTenPixelsApart) {
  Flatten(0);
  FlightWalk walk;
  game::StartWalk(walk, 50, 50, 3.0);
  const int16_t startX = walk.sx;
  EXPECT_EQ(walk.prevX, walk.sx);
  EXPECT_EQ(walk.prevY, walk.sy);
  // The launch point is 8 above the ground. Each step adds the vertical speed and then lowers it
  // by 1: 8 + 3 = 11, 11 + 2 = 13, and so on to 4 - 5 = -1, which is below the ground and lands.
  const double altitudes[] = {11, 13, 14, 14, 13, 11, 8, 4, -1};
  for (int step = 0; step < 9; ++step) {
    const WalkResult result = game::StepWalk(walk, 1.0, 0.0);
    EXPECT_EQ(result, step == 8 ? WalkResult::kLanded : WalkResult::kFlying) << step;
    EXPECT_EQ(walk.z, altitudes[step]) << step;
    // One cell in x is 10 screen columns. Movement along y would shift the column by 8 as well.
    EXPECT_EQ(walk.sx, startX + 10 * (step + 1)) << step;
    EXPECT_EQ(walk.prevX, startX + 10 * step) << step;
    EXPECT_EQ(walk.sy, 70 + 7 * 50 - altitudes[step]) << step;
  }
  EXPECT_EQ(walk.vz, 3.0 - 9);
}

TEST_F(TrajectoryTest, StillAimStaysOverTheTankForFiveSteps) {
  const int h = game::CellHeight(50, 50);
  FlightWalk walk;
  game::StartWalk(walk, 50, 50, 0.0);
  const int16_t sx = walk.sx;
  // Without launch speed the height above the ground goes 8 + 0, 8 - 1, 7 - 2, 5 - 3, 2 - 4. The
  // first step leaves the altitude alone, hence the single-pixel segment checked below.
  const int rises[] = {8, 7, 5, 2, -2};
  for (int step = 0; step < 5; ++step) {
    const WalkResult result = game::StepWalk(walk, 0.0, 0.0);
    EXPECT_EQ(result, step == 4 ? WalkResult::kLanded : WalkResult::kFlying) << step;
    EXPECT_EQ(walk.z, h + rises[step]) << step;
    EXPECT_EQ(walk.sx, sx) << step;
    if (step == 0) {
      EXPECT_EQ(walk.sy, walk.prevY) << "the first segment is a single pixel";
    }
  }
}

TEST_F(TrajectoryTest, StillAimDrawsAVerticalChainStartingWithOnePixel) {
  const int h = game::CellHeight(50, 50);
  const int sx = game::ProjectX(50, 50);
  const int top = game::ProjectY(50, 50) - 8;  // the launch point
  game::DrawTrajectory(50, 50, 0.0, 0.0, 0.0);
  // Five vertical segments from the launch point down to 2 below the grid
  // point: rows top .. top + 10, nothing else on the screen.
  int changed = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = sx - 3; x <= sx + 3; ++x) {
      if (Pixel(x, y) != 0) {
        ++changed;
        EXPECT_EQ(x, sx);
        EXPECT_GE(y, top);
        EXPECT_LE(y, top + 10);
      }
    }
  }
  EXPECT_EQ(changed, 11);
  // The last of the five segments gets hue 255, the end of the circle.
  EXPECT_EQ(Pixel(sx, top + 10), TrailColour(255)) << h;
  // One record per visible segment: five segments take records 0 to 4.
  EXPECT_TRUE(RecordUntouched(5));
  EXPECT_FALSE(RecordUntouched(4));
}

TEST_F(TrajectoryTest, HuesRunOnceRoundTheCircle) {
  Flatten(0);
  game::trailHue = 0;
  const int startX = game::ProjectX(50, 50);
  game::DrawTrajectory(50, 50, 1.0, 0.0, 3.0);
  // Segment k of 9 has the hue 255 * k / 9 with the fraction dropped, so the second gives 56.67
  // and is 56. The hues thus depend on the length of the whole walk.
  const uint8_t hues[] = {28, 56, 85, 113, 141, 170, 198, 226, 255};
  for (int step = 0; step < 9; ++step) {
    // One pixel of each segment's own in the column halfway along it.
    const int column = startX + 10 * step + 5;
    std::vector<uint16_t> found;
    for (int y = 0; y < kRows; ++y) {
      if (Pixel(column, y) != 0) found.push_back(Pixel(column, y));
    }
    // No segment here rises or falls by more than 5 rows over its 10 columns, so a line has one
    // pixel in each column.
    ASSERT_EQ(found.size(), 1u) << step;
    EXPECT_EQ(found[0], TrailColour(hues[step])) << step;
  }
}

TEST_F(TrajectoryTest, TrailHueShiftsEveryColour) {
  Flatten(0);
  game::trailHue = 200;
  const int startX = game::ProjectX(50, 50);
  game::DrawTrajectory(50, 50, 1.0, 0.0, 3.0);
  for (int y = 0; y < kRows; ++y) {
    if (Pixel(startX + 5, y) != 0) {
      EXPECT_EQ(Pixel(startX + 5, y), TrailColour(200 + 28));
    }
    // The last segment adds 255 to the trail hue: 200 + 255 = 455, which is 199 in a byte.
    if (Pixel(startX + 85, y) != 0) {
      EXPECT_EQ(Pixel(startX + 85, y), TrailColour(199));
    }
  }
}

TEST_F(TrajectoryTest, WalksOffTheTopOrLeftSaveAndDrawNothing) {
  struct Case {
    const char* what;
    int16_t x, y;
    int8_t height;
  } cases[] = {
      {"on column 0", 0, 70, 0},    // every point at sx = 0
      {"above row 0", 50, 0, 100},  // every point at sy < 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flatten(c.height);
    FillPattern();
    // Marks the records afresh, so that the second case is not judged by what the first left in
    // them.
    std::memset(game::TrajectoryRecords, 0xAA, sizeof game::TrajectoryRecords);
    const auto before = GameScreen();
    game::DrawTrajectory(c.x, c.y, 0.0, 0.0, 0.0);
    EXPECT_TRUE(GameScreen() == before);
    EXPECT_TRUE(RecordUntouched(0));
    // The erase has to pass over the same segments as the draw. Restoring a record that was not
    // saved would put the 0xAA fill on the screen.
    game::EraseTrajectory(c.x, c.y, 0.0, 0.0, 0.0);
    EXPECT_TRUE(GameScreen() == before);
  }
}

TEST_F(TrajectoryTest, SegmentTouchingRowZeroIsNotVisibleNorTheNextOne) {
  // Ground at 62 puts the launch point of cell (50, 0) on row 0; with a
  // still aim the points fall to rows 0, 0, 1, 3, 6, 10.
  Flatten(62);
  const int sx = game::ProjectX(50, 0);
  game::DrawTrajectory(50, 0, 0.0, 0.0, 0.0);
  for (int y = 0; y <= 12; ++y) {
    // The segments from row 0 to 0 and from 0 to 1 both touch row 0 and are left out. Those from 1
    // to 3, 3 to 6 and 6 to 10 are drawn, which makes rows 1 to 10.
    EXPECT_EQ(Pixel(sx, y) != 0, y >= 1 && y <= 10) << y;
  }
  // Records are numbered by visible segment, not by step: steps 3, 4 and 5 use records 0, 1 and 2.
  EXPECT_FALSE(RecordUntouched(2));
  EXPECT_TRUE(RecordUntouched(3)) << "three segments, three records";
}

TEST_F(TrajectoryTest, SegmentTouchingColumnZeroIsNotVisible) {
  Flatten(0);
  // Leftwards from cell (3, 70): points at columns 30, 20, 10, 0; then the
  // nearest cell leaves the map.
  game::DrawTrajectory(3, 70, -1.0, 0.0, 3.0);
  auto columnUsed = [](int x) {
    for (int y = 0; y < kRows; ++y) {
      if (Pixel(x, y) != 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(columnUsed(25));
  EXPECT_TRUE(columnUsed(15));
  // The loop stops short of column 10, because the visible segment from 20 to 10 ends there.
  for (int x = 0; x < 10; ++x) EXPECT_FALSE(columnUsed(x)) << x;
  // Rightwards from cell (0, 70), whose point is on column 0: the first
  // segment (columns 0..10) is not visible, the second is.
  FillPattern();
  Flatten(0);
  // The pattern has no zero pixels, so columnUsed cannot tell a drawn column any more and the
  // screens are compared instead.
  const auto before = GameScreen();
  game::DrawTrajectory(0, 70, 1.0, 0.0, 3.0);
  const auto after = GameScreen();
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < 10; ++x) {
      const size_t at = static_cast<size_t>(y) * vesa::LineBytes + static_cast<size_t>(x) * 2;
      ASSERT_EQ(after[at], before[at]) << x << "," << y;
    }
  }
  EXPECT_FALSE(after == before);
}

TEST_F(TrajectoryTest, WalkEndsWhereItsNearestCellLeavesTheMap) {
  Flatten(0);
  FlightWalk walk;
  game::StartWalk(walk, 119, 50, 3.0);
  EXPECT_EQ(game::StepWalk(walk, 1.0, 0.0), WalkResult::kFlying);  // over x = 120
  EXPECT_EQ(game::StepWalk(walk, 1.0, 0.0), WalkResult::kEnded);   // x = 121
  game::StartWalk(walk, 50, 0, 3.0);
  // Half a cell is the limit: the nearest cell of -0.6 is -1, off the map, while -0.5 goes to the
  // even neighbour 0 and the walk flies on.
  EXPECT_EQ(game::StepWalk(walk, 0.0, -0.6), WalkResult::kEnded);  // y rounds to -1
  game::StartWalk(walk, 50, 0, 3.0);
  EXPECT_EQ(game::StepWalk(walk, 0.0, -0.5), WalkResult::kFlying);  // -0.5 rounds to 0

  // The display draws the first segment only, and the erase takes it away.
  const int startX = game::ProjectX(119, 50);
  game::DrawTrajectory(119, 50, 1.0, 0.0, 3.0);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < 1560; ++x) {
      if (Pixel(x, y) != 0) {
        EXPECT_GE(x, startX);
        EXPECT_LE(x, startX + 10);
      }
    }
  }
  EXPECT_FALSE(RecordUntouched(0));
  // The step to x = 121 ends the walk without a segment, so the second record stays unused.
  EXPECT_TRUE(RecordUntouched(1));
  game::EraseTrajectory(119, 50, 1.0, 0.0, 3.0);
  EXPECT_TRUE(GameScreen() == std::vector<uint8_t>(static_cast<size_t>(kRows) * vesa::LineBytes, 0));
}

TEST_F(TrajectoryTest, EraseAfterDrawLeavesEveryPixelAsItWas) {
  struct Aim {
    int16_t x, y;
    double degrees, speed;
  };
  // Besides shots in the open, the list has starts near the map's edges, where walks can leave the
  // map or the visible screen early.
  std::vector<Aim> aims = {
      {50, 50, 0, 0},     {50, 50, 0, 3},     {50, 50, 45, 30},   {10, 90, 180, 30},
      {110, 10, -45, 17.25}, {60, 5, -90, 30}, {119, 99, 45, 30}, {0, 99, 135, 30},
  };
  for (int degrees = 0; degrees < 360; degrees += 15) aims.push_back({50, 50, double(degrees), 12.5});
  FillPattern();
  // Taken once for all the aims. Each erase has to bring back exactly this picture, so a leftover
  // pixel cannot pass into the next aim unseen.
  const auto before = GameScreen();
  for (const Aim& aim : aims) {
    SCOPED_TRACE(testing::Message() << aim.x << "," << aim.y << " at " << aim.degrees << " speed "
                                    << aim.speed);
    const double angle = aim.degrees / 180 * std::numbers::pi;
    game::DrawTrajectory(aim.x, aim.y, std::cos(angle), std::sin(angle), aim.speed);
    // The erase gets the same position, direction and speed as the draw; with others it would
    // follow a different path from the saved one.
    game::EraseTrajectory(aim.x, aim.y, std::cos(angle), std::sin(angle), aim.speed);
    ASSERT_TRUE(GameScreen() == before);
  }
}

TEST_F(TrajectoryTest, EraseRestoresThePictureFromBeforeASpritePutInBetween) {
  // A 16 x 16 sprite with a transparent (0) checkerboard, captured from the
  // screen, then the screen filled with a pattern.
  auto memory = machine::VideoMemory();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const size_t at = static_cast<size_t>(y) * vesa::LineBytes + static_cast<size_t>(x) * 2;
      // Odd squares get 0x1234 plus x * 16 + y, at most 0x1333, so each opaque pixel has its own
      // non-zero value.
      const uint16_t value = ((x + y) % 2 == 0) ? 0 : static_cast<uint16_t>(0x1234 + x * 16 + y);
      memory[at] = static_cast<uint8_t>(value);
      memory[at + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
  game::TankImage = vesa::NewImageBlock(vesa::kImageHeaderBytes + 16 * 16 * 2, "test");
  // The corners are inclusive, 0 to 15, which gives the 16 x 16 pixels the block has room for. The
  // capture comes before FillPattern, which overwrites this corner of the screen.
  vesa::GetImage(0, 0, 15, 15, game::TankImage);
  FillPattern();
  const auto before = GameScreen();
  game::PutTankSprite(50, 50);
  const auto withSprite = GameScreen();
  ASSERT_FALSE(withSprite == before);

  for (double degrees : {90.0, 60.0, 120.0, -90.0}) {
    SCOPED_TRACE(degrees);
    // The previous round leaves the sprite on the screen, so each direction starts again from the
    // bare pattern.
    std::copy(before.begin(), before.end(), machine::VideoMemory().begin());
    const double angle = degrees / 180 * std::numbers::pi;
    game::DrawTrajectory(50, 50, std::cos(angle), std::sin(angle), 10.0);
    const auto drawn = GameScreen();
    // The sprite goes on after the draw has saved its background, so the records know nothing of
    // it and the erase cuts the trail's path out of the sprite.
    game::PutTankSprite(50, 50);
    game::EraseTrajectory(50, 50, std::cos(angle), std::sin(angle), 10.0);
    const auto after = GameScreen();
    // Under the trajectory the picture from before the sprite; elsewhere
    // the sprite put over it.
    size_t underTrail = 0;
    for (size_t i = 0; i < after.size(); i += 2) {
      if (drawn[i] != before[i] || drawn[i + 1] != before[i + 1]) {
        ++underTrail;
        ASSERT_TRUE(after[i] == before[i] && after[i + 1] == before[i + 1]) << i;
      } else {
        ASSERT_TRUE(after[i] == withSprite[i] && after[i + 1] == withSprite[i + 1]) << i;
      }
    }
    // Without this a trail that drew nothing would pass the loop above.
    EXPECT_GT(underTrail, 0u);
  }
}

TEST_F(TrajectoryTest, NoWalkOutgrowsTheRecordsWhateverTheSpeed) {
  FlightWalk walk;
  Flatten(0);
  // At this speed the shell would climb for ten million steps, and with no sideways movement it
  // cannot leave the map, so the step limit has to end the walk.
  game::StartWalk(walk, 50, 50, 1e7);
  int steps = 0;
  WalkResult result;
  do {
    result = game::StepWalk(walk, 0.0, 0.0);
    ++steps;
  } while (result == WalkResult::kFlying);
  EXPECT_EQ(result, WalkResult::kEnded);
  // kMaxWalkSteps steps still report kFlying; the one after them reports kEnded.
  EXPECT_EQ(steps, game::kMaxWalkSteps + 1);
  // Far more visible segments than records (the altitude wraps the 16-bit
  // screen row), and segments far longer than a record holds.
  for (double speed : {400.0, 1e7}) {
    // The small sideways step keeps the walk over the map for a long time: 100 steps move it one
    // cell in x and half a cell in y.
    game::DrawTrajectory(50, 50, 0.01, 0.005, speed);
    game::EraseTrajectory(50, 50, 0.01, 0.005, speed);
  }
  // Record 100 is written, so more than a hundred records were in use at once.
  EXPECT_FALSE(RecordUntouched(100));
}

}  // namespace
