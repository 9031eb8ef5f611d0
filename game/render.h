// Terrain rendering: the whole terrain at start-up, single cells during
// play, and the tank standing on its cell.
#pragma once

#include <cstdint>

namespace game {

void DrawTerrain(int16_t xFrom, int16_t yFrom, int16_t xTo, int16_t yTo);
void DrawCell(int16_t x, int16_t y, uint8_t base);
void EraseTank(int16_t x, int16_t y);
void DrawTank(int16_t x, int16_t y);
void PutTankSprite(int16_t x, int16_t y);

// What the latest DrawTerrain did with its cells: how many each test
// skipped (a cell counts under the first test it fails), how many passed
// the facing test and were drawn, and how many trees were put.
struct TerrainDrawStats {
  int topFailures;
  int bottomFailures;
  int sideFailures;
  int facingFailures;
  int drawn;
  int trees;
};
extern TerrainDrawStats lastDrawStats;

// True when the tank may stand on cell (x, y): drawing and shading the cell
// read grid points up to (x + 1, y + 1), so 0 <= x <= 119 and 0 <= y <= 99,
// and the 16 x 16 sprite rectangle (sx - 8, sy - 15)..(sx + 7, sy) lies
// inside the virtual screen, columns 0..MaxX and rows 0..MaxY. The tank
// operations rely on it and clip nothing themselves.
bool TankCellAllowed(int16_t x, int16_t y);

}  // namespace game
