// The flight walk and the trajectory display built on it.
#include "game/trajectory.h"

#include <cmath>

#include "game/tankfield.h"
#include "game/terrain.h"
#include "vesa/hls.h"
#include "vesa/lines.h"

namespace game {

uint8_t TrajectoryRecords[kTrajectoryRecords][kTrajectoryRecordBytes];

namespace {

constexpr double kLaunchHeight = 8.0;
constexpr double kGravity = 1.0;
constexpr uint8_t kTrailLightness = 128;
constexpr uint8_t kTrailSaturation = 255;

// The projection of a point between grid points, evaluated in the order the
// terrain uses for grid points, in reals.
void Project(FlightWalk& walk) {
  walk.sx = RoundTo16((projection.originX + projection.dxPerX * walk.px) -
                      projection.dxPerY * walk.py);
  walk.sy = RoundTo16((projection.originY + projection.dyPerY * walk.py) - walk.z);
}

// The nearest cell of a map coordinate, or false when it lies outside the
// generated area (also for coordinates too large for any integer).
bool NearestCell(double px, double py, int& x, int& y) {
  double rx = std::nearbyint(px);
  double ry = std::nearbyint(py);
  if (!(rx >= 0.0 && rx <= kGeneratedX && ry >= 0.0 && ry <= kGeneratedY)) {
    return false;
  }
  x = static_cast<int>(rx);
  y = static_cast<int>(ry);
  return true;
}

}  // namespace

int16_t RoundTo16(double value) {
  double r = std::nearbyint(value);
  if (std::isnan(r)) {
    return 0;
  }
  // Keep the conversion defined for any real; within 16 bits it is exact.
  if (r < -2147483648.0) r = -2147483648.0;
  if (r > 2147483647.0) r = 2147483647.0;
  return static_cast<int16_t>(static_cast<int32_t>(r));
}

void StartWalk(FlightWalk& walk, int16_t cellX, int16_t cellY, double vz) {
  walk.px = cellX;
  walk.py = cellY;
  walk.z = CellHeight(cellX, cellY) + kLaunchHeight;
  walk.vz = vz;
  walk.steps = 0;
  Project(walk);
  walk.prevX = walk.sx;
  walk.prevY = walk.sy;
}

WalkResult StepWalk(FlightWalk& walk, double aimCos, double aimSin) {
  walk.z = walk.z + walk.vz;
  walk.vz = walk.vz - kGravity;
  walk.px = walk.px + aimCos;
  walk.py = walk.py + aimSin;
  walk.prevX = walk.sx;
  walk.prevY = walk.sy;
  Project(walk);
  ++walk.steps;
  int x = 0;
  int y = 0;
  if (walk.steps > kMaxWalkSteps || !NearestCell(walk.px, walk.py, x, y)) {
    return WalkResult::kEnded;
  }
  return CellHeight(x, y) >= walk.z ? WalkResult::kLanded : WalkResult::kFlying;
}

bool SegmentVisible(const FlightWalk& walk) {
  return walk.sx > 0 && walk.sy > 0 && walk.prevX > 0 && walk.prevY > 0;
}

namespace {

// A segment of the trail that lies on the screen, and the shell's vertical
// speed after the step that drew it.
struct TrailSegment {
  int16_t x0, y0, x1, y1;
  double vz;
};

// The visible segments of one flight walk, at most one per record, and the
// vertical speed the walk ended with.
struct Trail {
  TrailSegment segments[kTrajectoryRecords];
  int count;
  double vzEnd;
};

// Walks the whole flight: the save, the draw and the erase all go over
// the same segments, so they take them from one walk.
void WalkTrail(int16_t cellX, int16_t cellY, double aimCos, double aimSin, double launchSpeed,
               Trail& trail) {
  FlightWalk walk;
  StartWalk(walk, cellX, cellY, launchSpeed);
  trail.count = 0;
  WalkResult result;
  do {
    result = StepWalk(walk, aimCos, aimSin);
    if (result != WalkResult::kEnded && SegmentVisible(walk) && trail.count < kTrajectoryRecords) {
      trail.segments[trail.count] = {walk.prevX, walk.prevY, walk.sx, walk.sy, walk.vz};
      ++trail.count;
    }
  } while (result == WalkResult::kFlying);
  trail.vzEnd = walk.vz;
}

}  // namespace

void DrawTrajectory(int16_t cellX, int16_t cellY, double aimCos, double aimSin,
                    double launchSpeed) {
  Trail trail;
  WalkTrail(cellX, cellY, aimCos, aimSin, launchSpeed, trail);
  // Save the picture under every segment first, so that each record holds
  // the screen as it was before any segment is drawn.
  for (int n = 0; n < trail.count; ++n) {
    const TrailSegment& s = trail.segments[n];
    vesa::SaveLine(s.x0, s.y0, s.x1, s.y1, TrajectoryRecords[n], kTrajectoryRecordBytes);
  }
  // Then draw, the hue running once round the circle from the tank to the
  // end of the walk.
  for (int n = 0; n < trail.count; ++n) {
    const TrailSegment& s = trail.segments[n];
    const int t = static_cast<int>(((s.vz - launchSpeed) / (trail.vzEnd - launchSpeed)) * 255);
    const uint8_t hue = static_cast<uint8_t>(trailHue + t);
    vesa::DrawLine(s.x0, s.y0, s.x1, s.y1, vesa::HlsRed(hue, kTrailLightness, kTrailSaturation),
                   vesa::HlsGreen(hue, kTrailLightness, kTrailSaturation),
                   vesa::HlsBlue(hue, kTrailLightness, kTrailSaturation));
  }
}

void EraseTrajectory(int16_t cellX, int16_t cellY, double aimCos, double aimSin,
                     double launchSpeed) {
  Trail trail;
  WalkTrail(cellX, cellY, aimCos, aimSin, launchSpeed, trail);
  for (int n = 0; n < trail.count; ++n) {
    const TrailSegment& s = trail.segments[n];
    vesa::RestoreLine(s.x0, s.y0, s.x1, s.y1, TrajectoryRecords[n], kTrajectoryRecordBytes);
  }
}

}  // namespace game
