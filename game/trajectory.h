// The gun's aiming display: the predicted flight of a shell drawn as a
// rainbow chain of segments, with the picture under it saved and restored.
#pragma once

#include <cstdint>

namespace game {

constexpr int kTrajectoryRecords = 101;
constexpr int kTrajectoryRecordBytes = 101;
extern uint8_t TrajectoryRecords[kTrajectoryRecords][kTrajectoryRecordBytes];

void DrawTrajectory(int16_t tankX, int16_t tankY, double aimCos, double aimSin, double launchSpeed);
void EraseTrajectory(int16_t tankX, int16_t tankY, double aimCos, double aimSin,
                     double launchSpeed);

}  // namespace game
