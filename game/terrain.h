// The terrain height map: 121 x 151 cells of height and tile type, x-major,
// generated at start-up for x 0..120 and y 0..100, and the projection of a
// grid point onto the virtual screen.
#pragma once

#include <cstdint>

#include "platform/rounding.h"

namespace game {

enum TileType : uint8_t {
  Sea = 0,
  Beach = 1,
  Grass = 2,
  GrassRock1 = 3,
  GrassRock2 = 4,
  GrassRock3 = 5,
  GrassRock4 = 6,
  Rock = 7,
  Ice = 8,
  Tree = 9,
  Road = 10,
};
constexpr int kTileTypes = 11;

struct TerrainCell {
  int8_t height;
  uint8_t tile;
};

constexpr int kMapXCells = 121;  // x 0..120
constexpr int kMapYCells = 151;  // y 0..150, of which 0..100 are generated
constexpr int kGeneratedX = 120;  // last generated x
constexpr int kGeneratedY = 100;  // last generated y

// The map block, allocated by GenerateTerrain (nullptr before).
using TerrainMap = TerrainCell[kMapXCells][kMapYCells];
extern TerrainMap* terrain;

struct Projection {
  int8_t dxPerX;
  int8_t dyPerY;
  int8_t dxPerY;
  int16_t originX;
  int16_t originY;
};
extern Projection projection;

// True when (x, y) lies in the generated area.
bool InGeneratedArea(int x, int y);

// GenerateTerrain turns one Grass cell in twenty into a Tree (drawn from
// pc::Random); false leaves every Grass cell as it is, for study of the
// terrain alone.
extern bool treesEnabled;

void GenerateTerrain();
void ReleaseTerrain();
// Cells of the generated area; callers keep (x, y) inside it.
inline int8_t CellHeight(int x, int y) { return (*terrain)[x][y].height; }
inline uint8_t CellTile(int x, int y) { return (*terrain)[x][y].tile; }
// Projected screen position of grid point (x, y), 16-bit.
int16_t ProjectX(int16_t x, int16_t y);
int16_t ProjectY(int16_t x, int16_t y);

}  // namespace game
