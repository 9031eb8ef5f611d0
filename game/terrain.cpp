// The terrain height map: generation at start-up, the cell readers and the
// projection of a grid point onto the virtual screen.
#include "game/terrain.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/pc.h"
#include "platform/runtime.h"

namespace game {

TerrainMap* terrain = nullptr;
Projection projection = {10, 7, 8, 8 * 70, 70};
bool treesEnabled = true;

namespace {

constexpr uint32_t kMapBytes = sizeof(TerrainMap);  // 121 x 151 cells of 2 bytes
static_assert(kMapBytes == 121 * 151 * 2);

// The height is 45 * (cos(x / 1.5 / 15 * pi) + sin(y / 1.5 / 15 * pi)),
// rounded, plus 10. The cosine depends on x alone and the sine on y alone,
// so each is taken once per column or row: the same doubles, summed alike.
double cosineOfX[kGeneratedX + 1];
double sineOfY[kGeneratedY + 1];

void TakeWaves() {
  const double pi = std::numbers::pi;
  for (int x = 0; x <= kGeneratedX; ++x) cosineOfX[x] = std::cos(x / 1.5 / 15 * pi);
  for (int y = 0; y <= kGeneratedY; ++y) sineOfY[y] = std::sin(y / 1.5 / 15 * pi);
}

int HeightAt(int x, int y) { return RoundToInteger(45 * (cosineOfX[x] + sineOfY[y])) + 10; }

uint8_t TileForHeight(int height) {
  if (height < 0) return Sea;
  if (height <= 10) return Beach;
  if (height <= 79) {
    if (treesEnabled && pc::Random(20) == 0) return Tree;
    return Grass;
  }
  if (height <= 104) return Rock;
  return Ice;
}

// Cells outside the generated area count as not Grass; nothing outside the
// block is read.
bool IsGrass(int x, int y) { return InGeneratedArea(x, y) && (*terrain)[x][y].tile == Grass; }

// A Rock cell next to grass below it, or above and to its right, shows a
// grass-to-rock transition.
uint8_t TransitionTile(int x, int y) {
  if (IsGrass(x, y + 1)) {
    if (IsGrass(x + 1, y)) return GrassRock1;
    if (IsGrass(x - 1, y)) return GrassRock2;
    return GrassRock3;
  }
  if (IsGrass(x, y - 1) && IsGrass(x + 1, y)) return GrassRock4;
  return Rock;
}

}  // namespace

bool InGeneratedArea(int x, int y) { return x >= 0 && x <= kGeneratedX && y >= 0 && y <= kGeneratedY; }

void GenerateTerrain() {
  terrain = static_cast<TerrainMap*>(rt::GetMem(kMapBytes, "GenerateTerrain"));
  // Cells y 101..150 are never generated; zero keeps the block deterministic.
  std::memset(terrain, 0, kMapBytes);
  TakeWaves();
  for (int y = 0; y <= kGeneratedY; ++y) {
    for (int x = 0; x <= kGeneratedX; ++x) {
      TerrainCell& cell = (*terrain)[x][y];
      const int height = HeightAt(x, y);
      cell.height = static_cast<int8_t>(height);
      cell.tile = TileForHeight(height);
      if (x % 45 == 0 && cell.tile != Sea) cell.tile = Road;
    }
  }
  // The pass changes only Rock cells and tests only for Grass, so changing
  // the cells in place gives the same result as working on a copy.
  for (int x = 0; x <= kGeneratedX; ++x) {
    for (int y = 0; y <= kGeneratedY; ++y) {
      TerrainCell& cell = (*terrain)[x][y];
      if (cell.tile == Rock) cell.tile = TransitionTile(x, y);
    }
  }
}

void ReleaseTerrain() {
  if (terrain == nullptr) return;
  rt::FreeMem(terrain, kMapBytes);
  terrain = nullptr;
}

int16_t ProjectX(int16_t x, int16_t y) {
  return static_cast<int16_t>(projection.dxPerX * x - projection.dxPerY * y + projection.originX);
}

int16_t ProjectY(int16_t x, int16_t y) {
  return static_cast<int16_t>(projection.dyPerY * y + projection.originY - CellHeight(x, y));
}

}  // namespace game
