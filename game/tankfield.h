// The tankfield program: game state, start-up, the main loop, shut-down.
#pragma once

#include <cstdint>

namespace game {

extern int16_t tankX;
extern int16_t tankY;
extern uint8_t trailHue;

// The main routine (start-up, loop, shut-down).
void TankfieldMain();
// The program: the main routine, then the wait for one key.
int TankfieldProgram();

}  // namespace game
