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

}  // namespace game
