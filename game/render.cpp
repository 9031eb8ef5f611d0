// Terrain rendering: every cell is one textured quadrilateral whose
// brightness follows the slope of the cell.
#include "game/render.h"

#include <cmath>

#include "game/imageset.h"
#include "game/terrain.h"
#include "raster/quad.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"

namespace game {

TerrainDrawStats lastDrawStats = {};

namespace {

constexpr int kNormalBase = 128;
constexpr int kTankBase = 58;
constexpr int kTreeDarkening = 50;

uint8_t LimitBrightness(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// How much the neighbours in +y and +x rise above the cell's own point.
int Slope(int h0, int h1, int h2) { return h2 + h1 - 2 * h0; }

raster::ScreenOffset Offset(int dx, int dy) {
  return {static_cast<int16_t>(dx), static_cast<int16_t>(dy)};
}

// Where grid line y lies on the screen: the rows of line y and of line
// y + 1, and the column of x = 0.
struct RowPlace {
  int row;
  int nextRow;
  int left;
};

// The offsets of a land cell's three far corners from its own point. The
// horizontal parts lie one pixel left of the projection, so that
// neighbouring cells overlap by a column.
struct Corners {
  raster::ScreenOffset u, v, uv;
};

Corners LandCorners(const TerrainCell* cell, const Projection& p) {
  const int h0 = cell[0].height;
  const int h1 = cell[kMapYCells].height;  // x + 1
  const int h2 = cell[1].height;           // y + 1
  const int h3 = cell[kMapYCells + 1].height;
  return {Offset(p.dxPerX - 1, h0 - h1), Offset(-p.dxPerY - 1, p.dyPerY + h0 - h2),
          Offset(p.dxPerX - p.dxPerY - 1, p.dyPerY + h0 - h3)};
}

// The tree's shadow darkens the grass, and the tree stands on the cell's
// left corner. Out of line and taking its corners anew: the cell's own
// drawing then keeps nothing of them across its quadrilateral's call.
[[gnu::noinline]] void DrawTree(const TerrainCell* cell, int sx, int sy, uint8_t brightness, const Projection& p) {
  const Corners corners = LandCorners(cell, p);
  raster::DrawShadedQuad(static_cast<int16_t>(sx), static_cast<int16_t>(sy), corners.u, corners.v, corners.uv,
                         TileImages[Grass], LimitBrightness(brightness - kTreeDarkening));
  vesa::PutImageTransparent(static_cast<uint16_t>(sx + corners.v.dx),
                            static_cast<uint16_t>(sy + corners.v.dy - 16), 0, TileImages[Tree]);
  ++lastDrawStats.trees;
}

// Cell (x, y) of the row `place`; `cell` is its map cell. The projection
// `p` is the caller's copy: nothing changes it while the terrain is drawn.
void DrawTerrainCell(const TerrainCell* cell, int x, const RowPlace& place, const Projection& p) {
  const int h0 = cell[0].height;
  const int h1 = cell[kMapYCells].height;  // x + 1
  const int h2 = cell[1].height;           // y + 1
  const int h3 = cell[kMapYCells + 1].height;
  const int row = place.row;
  const int nextRow = place.nextRow;
  if (row - h0 <= 0 || row - h1 <= 0 || nextRow - h2 <= 0 || nextRow - h3 <= 0) {
    ++lastDrawStats.topFailures;
    return;
  }
  const uint8_t tile = cell[0].tile;
  // The bottom test takes the row of y, not y + 1.
  if ((tile == Sea ? row : row - h3) >= vesa::MaxY) {
    ++lastDrawStats.bottomFailures;
    return;
  }
  const int sx = p.dxPerX * x + place.left;
  if (sx <= 0 || sx + p.dxPerX >= vesa::MaxX) {
    ++lastDrawStats.sideFailures;
    return;
  }

  int slope = Slope(h0, h1, h2);
  int sy = row - h0;
  Corners corners = LandCorners(cell, p);
  const vesa::ImageBlock* texture = &TileImages[tile];
  if (tile == Sea) {
    // Water lies flat at height 0; deeper water is darker.
    slope = RoundToInteger(-h0 / 10.0);
    sy = row;
    corners.u.dy = 0;
    corners.v.dy = p.dyPerY;
    corners.uv.dy = p.dyPerY;
  } else if (tile == Ice) {
    slope = -10;
  } else if (tile == Tree) {
    texture = &TileImages[Grass];
  }
  const uint8_t brightness = LimitBrightness(kNormalBase - 10 * slope);

  // A cell whose far corners lie above its own point faces away.
  if (corners.v.dy >= 0 && corners.uv.dy >= 0) {
    raster::DrawShadedQuad(static_cast<int16_t>(sx), static_cast<int16_t>(sy), corners.u, corners.v,
                           corners.uv, *texture, brightness);
    ++lastDrawStats.drawn;
  } else {
    ++lastDrawStats.facingFailures;
  }
  if (tile == Tree) DrawTree(cell, sx, sy, brightness, p);
}

// Top-left pixel of the tank sprite on cell (x, y).
uint16_t SpriteLeft(int16_t x, int16_t y) { return static_cast<uint16_t>(ProjectX(x, y) - projection.dxPerY); }
uint16_t SpriteTop(int16_t x, int16_t y) { return static_cast<uint16_t>(ProjectY(x, y) - 15); }

}  // namespace

void DrawTerrain(int16_t xFrom, int16_t yFrom, int16_t xTo, int16_t yTo) {
  lastDrawStats = {};
  // The cells write video memory only, never a texture block.
  raster::BeginSameTextures();
  const Projection p = projection;
  // Back to front: the screen row grows with y.
  for (int y = yFrom; y <= yTo; ++y) {
    const RowPlace place = {p.dyPerY * y + p.originY, p.dyPerY * (y + 1) + p.originY,
                            p.originX - p.dxPerY * y};
    const TerrainCell* cell = &(*terrain)[xFrom][y];
    for (int x = xFrom; x <= xTo; ++x, cell += kMapYCells) DrawTerrainCell(cell, x, place, p);
  }
  raster::EndSameTextures();
}

void DrawCell(int16_t x, int16_t y, uint8_t base) {
  const Projection& p = projection;
  const int h0 = CellHeight(x, y);
  const int h1 = CellHeight(x + 1, y);
  const int h2 = CellHeight(x, y + 1);
  const int h3 = CellHeight(x + 1, y + 1);
  const uint8_t brightness = LimitBrightness(base - 10 * Slope(h0, h1, h2));
  raster::DrawShadedQuad(ProjectX(x, y), ProjectY(x, y), Offset(p.dxPerX, h0 - h1),
                         Offset(-p.dxPerY, p.dyPerY + h0 - h2),
                         Offset(p.dxPerX - p.dxPerY, p.dyPerY + h0 - h3), TileImages[CellTile(x, y)],
                         brightness);
}

void EraseTank(int16_t x, int16_t y) {
  DrawCell(x, y, kNormalBase);
  vesa::PutImage(SpriteLeft(x, y), SpriteTop(x, y), TankBackground);
}

void DrawTank(int16_t x, int16_t y) {
  const uint16_t left = SpriteLeft(x, y);
  const uint16_t top = SpriteTop(x, y);
  // The background is saved before the cell is darkened, so it never holds
  // the darker cell or the sprite.
  vesa::GetImage(left, top, static_cast<uint16_t>(left + 15), static_cast<uint16_t>(top + 15), TankBackground);
  DrawCell(x, y, kTankBase);
  vesa::PutImageTransparent(left, top, 0, TankImage);
}

void PutTankSprite(int16_t x, int16_t y) {
  vesa::PutImageTransparent(SpriteLeft(x, y), SpriteTop(x, y), 0, TankImage);
}

bool TankCellAllowed(int16_t x, int16_t y) {
  if (x < 0 || x > kGeneratedX - 1 || y < 0 || y > kGeneratedY - 1) return false;
  const int sx = ProjectX(x, y);
  const int sy = ProjectY(x, y);
  return sx - projection.dxPerY >= 0 && sx + 7 <= vesa::MaxX && sy - 15 >= 0 && sy <= vesa::MaxY;
}

}  // namespace game
