// The gun's aiming display: the predicted flight of a shell drawn as a
// rainbow chain of segments, with the picture under it saved and restored.
// The flight walk itself is shared with the shot (game/fire.cpp).
#pragma once

#include <cstdint>

namespace game {

constexpr int kTrajectoryRecords = 101;
constexpr int kTrajectoryRecordBytes = 101;
extern uint8_t TrajectoryRecords[kTrajectoryRecords][kTrajectoryRecordBytes];

void DrawTrajectory(int16_t tankX, int16_t tankY, double aimCos, double aimSin, double launchSpeed);
void EraseTrajectory(int16_t tankX, int16_t tankY, double aimCos, double aimSin,
                     double launchSpeed);

// ------------------------------------------------------------ flight walk

// A shell's flight, one step at a time: position in map cells, altitude in
// height units, vertical speed per step, and the current and previous
// projected screen points.
struct FlightWalk {
  double px, py, z, vz;
  int16_t sx, sy;
  int16_t prevX, prevY;
  int steps;
};

// No walk takes more steps than this, whatever its inputs; with a launch
// speed of at most 30 a walk ends after at most 69.
constexpr int kMaxWalkSteps = 4096;

enum class WalkResult : uint8_t {
  kFlying,   // the step is taken; the flight goes on
  kLanded,   // the step is taken and meets the ground: the walk ends
  kEnded,    // the nearest cell left the generated area (or the walk grew
             // too long): the walk ends, this step counts for nothing
};

// Start 8 height units above grid point (tankX, tankY) with vertical
// speed `vz`; the previous point starts equal to the first point.
void StartWalk(FlightWalk& walk, int16_t tankX, int16_t tankY, double vz);
// One step: move, project, and test the ground of the nearest cell.
WalkResult StepWalk(FlightWalk& walk, double aimCos, double aimSin);
// The segment from the previous to the current point lies right of
// column 0 and below row 0 at both ends.
bool SegmentVisible(const FlightWalk& walk);

// A real rounded to the nearest integer (halves to even), wrapped to 16 bits.
int16_t RoundTo16(double value);

}  // namespace game
