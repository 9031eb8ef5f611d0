// Firing: the shell's flight one step per retrace and the crater it leaves.
#pragma once

#include <cstdint>

namespace game {

void FireShell(int16_t tankX, int16_t tankY, double aimCos, double aimSin, double launchSpeed);

}  // namespace game
