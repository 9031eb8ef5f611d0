// The terrain height map: heights, tiles, transitions, trees, the block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

using namespace game;

// The whole map block is 121 x 151 cells of 2 bytes, 36542 bytes. It reaches past the generated
// area, which ends at y = 100.
constexpr uint32_t kMapBytes = 121 * 151 * 2;

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::PowerOn(); }
  // Runs after a failed ASSERT as well, so a test that stops early leaves neither its map nor a
  // cleared tree flag to the next one.
  void TearDown() override {
    ReleaseTerrain();
    treesEnabled = true;
  }
  // Sets the global flag back at once, because SeededTreesReplaceOnlyGrass later calls
  // GenerateTerrain itself and needs trees in that map.
  static void GenerateWithoutTrees() {
    treesEnabled = false;
    GenerateTerrain();
    treesEnabled = true;
  }
  static std::array<int, kTileTypes> CountTiles() {
    std::array<int, kTileTypes> counts{};
    for (int x = 0; x <= kGeneratedX; ++x) {
      // at() throws on a tile number of kTileTypes or above, where plain indexing would write past
      // the array.
      for (int y = 0; y <= kGeneratedY; ++y) ++counts.at(CellTile(x, y));
    }
    return counts;
  }
};

TEST_F(TerrainTest, HeightsAndTilesOfKnownCells) {
  struct Case {
    int x, y, height;
    uint8_t tile;
  };
  const Case cases[] = {
      {50, 50, 73, Grass}, {0, 0, 55, Road},   {0, 11, 100, Road},  {45, 11, 100, Road},
      {22, 34, -80, Sea},  {23, 34, -80, Sea}, {30, 30, -51, Sea},  {120, 100, 32, Grass},
  };
  GenerateWithoutTrees();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(CellHeight(c.x, c.y), c.height);
    EXPECT_EQ(CellTile(c.x, c.y), c.tile);
  }
}

TEST_F(TerrainTest, RockCellsNextToGrassBecomeTransitions) {
  struct Case {
    int x, y;
    uint8_t tile;
  };
  const Case cases[] = {
      {2, 18, GrassRock1}, {38, 12, GrassRock2}, {1, 18, GrassRock3}, {3, 5, GrassRock4}, {1, 5, Rock},
  };
  // A tree that takes a grass cell can change the transition of the rock beside it, so these tiles
  // are checked on a map without trees.
  GenerateWithoutTrees();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(CellTile(c.x, c.y), c.tile);
  }
}

TEST_F(TerrainTest, TileCountsWithoutTrees) {
  GenerateWithoutTrees();
  // The counts add up to 12221 = 121 x 101, one for each generated cell. Tree's slot is one of the
  // two zeros.
  const std::array<int, kTileTypes> expected = {4739, 1353, 4966, 30, 20, 20, 42, 748, 0, 0, 303};
  EXPECT_EQ(CountTiles(), expected);
}

// The rock cells on the edge y = 100 look at (x, 101), which lies outside
// the generated area and counts as not Grass: with grass above and to the
// right they would be GrassRock4, but the formula puts rock above them.
TEST_F(TerrainTest, RockOnTheLowerEdgeStaysRock) {
  GenerateWithoutTrees();
  for (int x : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(x);
    EXPECT_GE(CellHeight(x, 100), 80);
    EXPECT_EQ(CellTile(x, 100), Rock);
  }
}

TEST_F(TerrainTest, SeededTreesReplaceOnlyGrass) {
  GenerateWithoutTrees();
  // A copy, because ReleaseTerrain sets the map pointer to null and the second map is compared
  // with this one cell by cell.
  TerrainMap bare;
  std::memcpy(&bare, terrain, sizeof bare);
  ReleaseTerrain();

  machine::Settings settings;
  settings.fixedSeed = true;
  settings.seed = 12345;
  testing_support::PowerOn(settings);
  pc::Randomize();
  GenerateTerrain();
  const std::array<int, kTileTypes> counts = CountTiles();

  // Trees take grass cells only; the transitions around them may change.
  EXPECT_EQ(counts[Grass] + counts[Tree], 4966);
  EXPECT_EQ(counts[Sea], 4739);
  EXPECT_EQ(counts[Beach], 1353);
  EXPECT_EQ(counts[Road], 303);
  EXPECT_EQ(counts[Rock] + counts[GrassRock1] + counts[GrassRock2] + counts[GrassRock3] +
                counts[GrassRock4],
            748 + 30 + 20 + 20 + 42);
  for (int x = 0; x <= kGeneratedX; ++x) {
    for (int y = 0; y <= kGeneratedY; ++y) {
      if (CellTile(x, y) == Tree) {
        ASSERT_EQ(bare[x][y].tile, Grass) << x << ", " << y;
      }
      ASSERT_EQ(CellHeight(x, y), bare[x][y].height);
    }
  }
  // One grass cell in twenty: mean 248.3, standard deviation 15.4.
  EXPECT_GT(counts[Tree], 248 - 5 * 15);
  EXPECT_LT(counts[Tree], 248 + 5 * 15);
}

TEST_F(TerrainTest, UngeneratedCellsReadZeroAndTheBlockIsFreed) {
  const uint32_t before = machine::HeapInUse();
  // Leave garbage where the map block will probably be allocated.
  void* dirty = rt::GetMem(kMapBytes, "test");
  std::memset(dirty, 0xA5, kMapBytes);
  rt::FreeMem(dirty, kMapBytes);

  GenerateWithoutTrees();
  EXPECT_EQ(machine::HeapInUse(), before + kMapBytes);
  for (int x = 0; x < kMapXCells; ++x) {
    for (int y = kGeneratedY + 1; y < kMapYCells; ++y) {
      // Rows 101 to 150 are allocated but not generated. If the map got the dirtied block, zeros
      // here mean that it was cleared first.
      ASSERT_EQ((*terrain)[x][y].height, 0) << x << ", " << y;
      ASSERT_EQ((*terrain)[x][y].tile, 0) << x << ", " << y;
    }
  }
  // x-major: each x holds 151 cells of 2 bytes.
  const auto* bytes = reinterpret_cast<const uint8_t*>(terrain);
  // Cell (50, 50) starts at byte (50 * 151 + 50) * 2 = 15200, and its first byte is the signed
  // height.
  EXPECT_EQ(static_cast<int8_t>(bytes[(50 * 151 + 50) * 2]), 73);
  // TearDown releases once more, so ReleaseTerrain has to accept a map that is already gone.
  ReleaseTerrain();
  EXPECT_EQ(terrain, nullptr);
  EXPECT_EQ(machine::HeapInUse(), before);
}

TEST_F(TerrainTest, ProjectionOfGridPoints) {
  GenerateWithoutTrees();
  EXPECT_EQ(ProjectX(0, 70), 0);
  EXPECT_EQ(ProjectX(0, 0), 560);
  // The three columns fit 560 + 10x - 8y, here 560 + 500 - 400.
  EXPECT_EQ(ProjectX(50, 50), 660);
  // The height is subtracted, so higher ground lies further up the screen: 350 + 70 - 73 = row
  // 347.
  EXPECT_EQ(ProjectY(50, 50), 7 * 50 + 70 - 73);
  EXPECT_EQ(ProjectY(0, 11), 7 * 11 + 70 - 100);
  EXPECT_TRUE(InGeneratedArea(120, 100));
  EXPECT_FALSE(InGeneratedArea(121, 0));
  // Row 101 exists in the block, but nothing is generated there.
  EXPECT_FALSE(InGeneratedArea(0, 101));
  EXPECT_FALSE(InGeneratedArea(-1, 0));
}

}  // namespace
