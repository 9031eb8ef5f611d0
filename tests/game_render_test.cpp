// Terrain rendering: brightness rules, culling counts, trees and the tank,
// in mode 111h with a 1560-pixel line and rows 0..600. Each tile texture
// is one colour of full red and green, its blue telling the tile, so that
// a pixel tells the brightness it was drawn with.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/imageset.h"
#include "game/render.h"
#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "support/game_screen.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using namespace game;
using testing_support::Pixel;
using testing_support::Scaled;

constexpr int kLineBytes = 3120;
constexpr int kLines = 700;
constexpr uint16_t kBackground = 0xF800;  // no tile colour scales to it
constexpr uint16_t kTreeColour = 0x001F;  // right half of the tree picture
constexpr uint16_t kTankColour = 0x07E0;  // lower half of the tank picture

uint16_t TileColour(int tile) { return static_cast<uint16_t>(0xFFE0 | (31 - 2 * tile)); }

vesa::ImageBlock MakeBlock(uint16_t (*texel)(int u, int v, int tile), int tile) {
  return testing_support::TextureBlock([&](int u, int v) { return texel(u, v, tile); });
}

uint16_t TileTexel(int u, int, int tile) {
  if (tile == Tree) return u < 8 ? 0 : kTreeColour;
  return TileColour(tile);
}
uint16_t TankTexel(int, int v, int) { return v < 8 ? 0 : kTankColour; }

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartGameScreen();
    ASSERT_EQ(vesa::MaxX, 1559);
    ASSERT_EQ(vesa::LineBytes, kLineBytes);
    ASSERT_GE(machine::VideoMemory().size(), size_t{kLineBytes} * kLines);
    treesEnabled = false;
    GenerateTerrain();
    treesEnabled = true;
    for (int tile = 0; tile < kTileTypes; ++tile) TileImages[tile] = MakeBlock(TileTexel, tile);
    TankImage = MakeBlock(TankTexel, 0);
    TankBackground = vesa::NewImageBlock(520, "test");
    Fill();
  }
  void TearDown() override {
    for (vesa::ImageBlock& block : TileImages) vesa::FreeImageBlock(block);
    vesa::FreeImageBlock(TankImage);
    vesa::FreeImageBlock(TankBackground);
    ReleaseTerrain();
  }

  static void Fill() { testing_support::FillLines(kBackground, kLines); }
  static std::vector<uint8_t> Screen() {
    const auto memory = machine::VideoMemory();
    return {memory.begin(), memory.end()};
  }
  // The colours drawn in the rectangle around the projection of (x, y).
  static std::set<uint16_t> DrawnAround(int x, int y) {
    std::set<uint16_t> values;
    const int sx = ProjectX(static_cast<int16_t>(x), static_cast<int16_t>(y));
    const int row = 7 * y + 70;
    for (int py = row - 120; py <= row + 120; ++py) {
      for (int px = sx - 30; px <= sx + 30; ++px) {
        if (Pixel(px, py) != kBackground) values.insert(Pixel(px, py));
      }
    }
    return values;
  }
  // Heights of the four grid points of cell (x, y), and its tile.
  static void SetCell(int x, int y, int h0, int h1, int h2, int h3, uint8_t tile) {
    (*terrain)[x][y] = {static_cast<int8_t>(h0), tile};
    (*terrain)[x + 1][y].height = static_cast<int8_t>(h1);
    (*terrain)[x][y + 1].height = static_cast<int8_t>(h2);
    (*terrain)[x + 1][y + 1].height = static_cast<int8_t>(h3);
  }
};

// Cell (50, 30): its top corner projects to column 820, row 280 - height.
constexpr int kX = 50, kY = 30, kSx = 820, kRow = 280;

TEST_F(RenderTest, SeaIsDrawnFlatAndDarkerWithDepth) {
  struct Case {
    int height, brightness;
  };
  const Case cases[] = {{-80, 48}, {-1, 128}, {-5, 128}, {-15, 108}, {-25, 108}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Fill();
    SetCell(kX, kY, c.height, c.height - 3, c.height + 2, c.height, Sea);
    DrawTerrain(kX, kY, kX, kY);
    EXPECT_EQ(DrawnAround(kX, kY), std::set<uint16_t>{Scaled(TileColour(Sea), c.brightness)});
    // Flat at height 0: the flat cell's lines 280..287 from column 820.
    EXPECT_NE(Pixel(kSx, kRow), kBackground);
    EXPECT_EQ(Pixel(kSx, kRow - 1), kBackground);
    EXPECT_NE(Pixel(kSx - 9, kRow + 7), kBackground);
    EXPECT_EQ(Pixel(kSx, kRow + 8), kBackground);
  }
}

TEST_F(RenderTest, IceIsBrightInTheTerrainButSlopeShadedAsACell) {
  SetCell(kX, kY, 20, 23, 20, 23, Ice);  // slope 3
  const uint16_t raw = TileColour(Ice);
  DrawTerrain(kX, kY, kX, kY);
  std::set<uint16_t> drawn = DrawnAround(kX, kY);
  EXPECT_TRUE(drawn.count(Scaled(raw, 228)));
  drawn.erase(raw);  // lines of a single crossing take the texel unscaled
  EXPECT_EQ(drawn, std::set<uint16_t>{Scaled(raw, 228)});
  Fill();
  DrawCell(kX, kY, 128);
  drawn = DrawnAround(kX, kY);
  drawn.erase(raw);
  EXPECT_EQ(drawn, std::set<uint16_t>{Scaled(raw, 128 - 30)});
}

TEST_F(RenderTest, CellBrightnessIsLimitedToAByte) {
  struct Case {
    int base, slope, brightness;
  };
  const Case cases[] = {{128, 0, 128},  {128, 12, 8},   {128, 13, 0},   {128, -12, 248}, {128, -13, 255},
                        {58, 0, 58},    {58, 5, 8},     {58, 6, 0},     {58, -19, 248},  {58, -20, 255}};
  const uint16_t raw = TileColour(Grass);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " slope " << c.slope);
    Fill();
    SetCell(kX, kY, 30, 30 + c.slope, 30, 30 + c.slope, Grass);
    DrawCell(kX, kY, static_cast<uint8_t>(c.base));
    std::set<uint16_t> drawn = DrawnAround(kX, kY);
    if (c.brightness != 255) drawn.erase(raw);
    EXPECT_EQ(drawn, std::set<uint16_t>{Scaled(raw, c.brightness)});
  }
}

TEST_F(RenderTest, DrawCellHasNoTileRules) {
  // A Tree cell takes the tree picture as its texture.
  SetCell(kX, kY, 40, 40, 40, 40, Tree);
  DrawCell(kX, kY, 128);
  std::set<uint16_t> drawn = DrawnAround(kX, kY);
  EXPECT_TRUE(drawn.count(Scaled(kTreeColour, 128)));
  EXPECT_FALSE(drawn.count(Scaled(TileColour(Grass), 128)));
  // A Sea cell lies at its own height and is shaded by its slope.
  Fill();
  SetCell(kX, kY, -30, -30, -30, -30, Sea);
  DrawCell(kX, kY, 128);
  EXPECT_EQ(Pixel(kSx, kRow + 30 - 1), kBackground);
  EXPECT_EQ(Pixel(kSx + 1, kRow + 30), Scaled(TileColour(Sea), 128));
}

TEST_F(RenderTest, TreeCellsAreDrawnDarkerWithTheirTree) {
  struct Case {
    const char* name;
    int h3;
    TerrainDrawStats stats;
  };
  // The second cell's far corner lies more than 7 above its top corner: it
  // faces away and is drawn only once, darker.
  const Case cases[] = {{"facing", 40, {0, 0, 0, 0, 1, 1}}, {"facing away", 50, {0, 0, 0, 1, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill();
    SetCell(kX, kY, 40, 40, 40, c.h3, Tree);
    DrawTerrain(kX, kY, kX, kY);
    const TerrainDrawStats& s = lastDrawStats;
    EXPECT_EQ(s.topFailures, c.stats.topFailures);
    EXPECT_EQ(s.facingFailures, c.stats.facingFailures);
    EXPECT_EQ(s.drawn, c.stats.drawn);
    EXPECT_EQ(s.trees, c.stats.trees);
    std::set<uint16_t> drawn = DrawnAround(kX, kY);
    EXPECT_TRUE(drawn.count(Scaled(TileColour(Grass), 78)));
    EXPECT_FALSE(drawn.count(Scaled(TileColour(Grass), 128)));
    // The tree's top-left pixel lies at (sx - 9, sy + 7 - 16); only its
    // right half is opaque.
    const int left = kSx - 9, top = kRow - 40 + 7 - 16;
    for (int v = 0; v < 16; ++v) {
      for (int u = 8; u < 16; ++u) ASSERT_EQ(Pixel(left + u, top + v), kTreeColour) << u << ", " << v;
    }
    EXPECT_EQ(Pixel(left + 3, top), kBackground);
  }
}

TEST_F(RenderTest, EmptyRangesDrawNothing) {
  const std::vector<uint8_t> before = Screen();
  DrawTerrain(10, 10, 9, 10);
  EXPECT_EQ(lastDrawStats.drawn + lastDrawStats.sideFailures + lastDrawStats.facingFailures, 0);
  DrawTerrain(10, 10, 10, 9);
  EXPECT_EQ(lastDrawStats.drawn + lastDrawStats.sideFailures + lastDrawStats.facingFailures, 0);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(RenderTest, StartUpDrawingCullsAtTheSidesAndFacingAway) {
  DrawTerrain(0, 0, 119, 70);
  const TerrainDrawStats& s = lastDrawStats;
  EXPECT_EQ(s.topFailures, 0);
  EXPECT_EQ(s.bottomFailures, 0);
  EXPECT_EQ(s.sideFailures, 277);
  EXPECT_EQ(s.facingFailures, 553);
  EXPECT_EQ(s.drawn, 120 * 71 - 277 - 553);
  EXPECT_EQ(s.trees, 0);
  // From x = 99 on, the right corner of a cell at y = 0 reaches column 1560.
  DrawTerrain(99, 0, 119, 0);
  EXPECT_EQ(lastDrawStats.sideFailures, 21);
  DrawTerrain(98, 0, 98, 0);
  EXPECT_EQ(lastDrawStats.sideFailures, 0);
  // The top corner of (0, 70) is on column 0.
  DrawTerrain(0, 70, 0, 70);
  EXPECT_EQ(lastDrawStats.sideFailures, 1);
  DrawTerrain(0, 69, 0, 69);
  EXPECT_EQ(lastDrawStats.sideFailures, 0);
}

class TankTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    DrawTerrain(40, 40, 60, 60);
  }
  static constexpr int16_t kTankX = 50, kTankY = 50;
  // The sprite's top-left pixel on (50, 50): (660 - 8, 347 - 15).
  static constexpr int kLeft = 652, kTop = 332;
};

TEST_F(TankTest, EraseAfterDrawRestoresTheScreen) {
  DrawCell(kTankX, kTankY, 128);  // as a previous EraseTank leaves the cell
  const std::vector<uint8_t> before = Screen();
  DrawTank(kTankX, kTankY);
  EXPECT_FALSE(Screen() == before);
  for (int v = 8; v < 16; ++v) {
    for (int u = 0; u < 16; ++u) ASSERT_EQ(Pixel(kLeft + u, kTop + v), kTankColour) << u << ", " << v;
  }
  // The cell below the sprite is darker.
  EXPECT_EQ(Pixel(660 + 1, 347 + 3), Scaled(TileColour(Grass), 58 - 10 * (CellHeight(50, 51) +
                                                                            CellHeight(51, 50) -
                                                                            2 * CellHeight(50, 50))));
  EraseTank(kTankX, kTankY);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(TankTest, BlockedMoveRedrawsTheSamePixels) {
  DrawTank(kTankX, kTankY);
  const std::vector<uint8_t> drawn = Screen();
  const std::vector<uint8_t> saved(TankBackground.data, TankBackground.data + TankBackground.size);
  EraseTank(kTankX, kTankY);
  DrawTank(kTankX, kTankY);
  EXPECT_TRUE(Screen() == drawn);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), TankBackground.data));
}

TEST_F(TankTest, PutTankSpriteSavesNothing) {
  DrawTank(kTankX, kTankY);
  const std::vector<uint8_t> saved(TankBackground.data, TankBackground.data + TankBackground.size);
  DrawCell(kTankX, kTankY, 128);
  PutTankSprite(kTankX, kTankY);
  EXPECT_EQ(Pixel(kLeft, kTop + 15), kTankColour);
  EXPECT_NE(Pixel(kLeft + 8, kTop + 7), kTankColour);  // transparent upper half
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), TankBackground.data));
}

TEST_F(RenderTest, TankCellsKeepTheSpriteOnTheVirtualScreen) {
  SetCell(60, 80, 0, 0, 0, 0, Grass);   // sprite bottom on row 630
  SetCell(61, 80, 40, 40, 40, 40, Grass);  // row 590
  struct Case {
    int16_t x, y;
    bool allowed;
  };
  const Case cases[] = {
      {50, 50, true},   {0, 0, true},     {119, 50, true},
      {-1, 50, false},  {120, 50, false}, {50, -1, false},  {50, 100, false},  // generated area
      {0, 69, true},    {0, 70, false},   {1, 70, true},    {1, 71, false},    // left edge
      {99, 0, true},    {100, 0, false},                                       // right edge
      {60, 80, false},  {61, 80, true},                                        // bottom edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(TankCellAllowed(c.x, c.y), c.allowed);
  }
}

}  // namespace
