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

// Host request: when set, called right after the terrain map has been
// generated (the host's terrain dump).
extern void (*TerrainGenerated)();

// ------------------------------------------------- pieces of the main loop

// The aim, owned by the loop and zero before its first iteration.
struct AimState {
  int16_t aimAzimuth;  // whole degrees, wraps in 16 bits, never reduced mod 360
  double aimCos;
  double aimSin;
  double launchSpeed;
};

// One aim step's change of the aim by the mouse motion (dx, dy): the gun
// turns by dx / 2 degrees (rounded, halves to even), the launch speed
// changes by dy / 4 and stays within 1.0 .. 30.0.
void TurnAim(AimState& aim, int16_t dx, int16_t dy);

// A display start coordinate moved by `delta`, kept within 0 .. last - visible.
uint16_t ScrollTarget(uint16_t start, int16_t delta, uint16_t last, uint16_t visible);

// The cell a move key leads to from (x, y); false for any other key.
bool MoveTarget(uint8_t key, int16_t& x, int16_t& y);
// Whether the tank may stand on (x, y): inside the limits of the tank
// drawing, and neither sea nor a tree.
bool TankMayEnter(int16_t x, int16_t y);
// The move step of keys 2, 4, 6, 8: erase the tank, move it unless the
// target is refused, draw it again.
void MoveTank(uint8_t key);

}  // namespace game
