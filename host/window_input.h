// Pieces of the window back-end that need no window: host mouse motion to
// whole mickeys, and the pacing of virtual retraces to the wall clock.
#pragma once

#include <cstdint>

namespace host {

// Host mouse units to mickeys: each axis keeps the fraction that did not
// make a whole mickey yet, so slow motion at a low sensitivity still
// arrives, and nothing is lost or invented over time.
struct MickeyAccumulator {
  double sensitivityX = 1.0;
  double sensitivityY = 1.0;
  double restX = 0.0;
  double restY = 0.0;
};

// Add host motion (relative units).
void AddMotion(MickeyAccumulator& accumulator, int hostDx, int hostDy);
// The whole mickeys gathered so far (towards zero, at most 32767 an axis);
// the fraction and anything beyond stay.
void TakeMickeys(MickeyAccumulator& accumulator, int& dx, int& dy);
// Forget the fraction (when the mouse is released).
void ClearMotion(MickeyAccumulator& accumulator);

// Retrace n of the PC is due on the wall clock at origin + (n - originRetrace)
// frames. When the host falls far behind (a debugger stop, a suspended
// laptop, a slow drawing burst) the origin moves to now instead of running
// the PC fast to catch up.
struct RetracePacer {
  bool started = false;
  int64_t originMicros = 0;    // wall clock, microseconds
  uint64_t originRetrace = 0;
};

// Falling behind by more than this resynchronises.
constexpr int64_t kMaxLagMicros = 100000;

// Given the wall clock now and the retrace that begins, the wall-clock time
// to sleep until (not before now).
int64_t RetraceDeadline(RetracePacer& pacer, uint64_t retrace, int64_t nowMicros);

}  // namespace host
