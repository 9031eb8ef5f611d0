// The window's mouse motion to mickeys, and its pacing of retraces to the
// wall clock (given clock values; nothing here sleeps or measures time).
#include <gtest/gtest.h>

#include <cstdint>

#include "host/window_input.h"
#include "platform/machine.h"

namespace {

TEST(WindowMickeys, FractionsAddUpAcrossRetraces) {
  host::MickeyAccumulator acc;
  acc.sensitivityX = 0.5;
  acc.sensitivityY = 0.25;
  int totalX = 0, totalY = 0;
  int perRetraceX[8] = {};
  for (int retrace = 0; retrace < 8; ++retrace) {
    host::AddMotion(acc, 1, -1);
    int dx = 0, dy = 0;
    host::TakeMickeys(acc, dx, dy);
    perRetraceX[retrace] = dx;
    totalX += dx;
    totalY += dy;
  }
  // Half a mickey each retrace: a whole one every second retrace.
  EXPECT_EQ(perRetraceX[0], 0);
  EXPECT_EQ(perRetraceX[1], 1);
  EXPECT_EQ(totalX, 4);
  EXPECT_EQ(totalY, -2);  // towards zero, the sign kept
}

TEST(WindowMickeys, WholeUnitsPassAtSensitivityOne) {
  host::MickeyAccumulator acc;
  host::AddMotion(acc, 7, -3);
  host::AddMotion(acc, 5, 0);
  int dx = 0, dy = 0;
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dx, 12);
  EXPECT_EQ(dy, -3);
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST(WindowMickeys, ReversalCancelsTheFraction) {
  host::MickeyAccumulator acc;
  acc.sensitivityX = acc.sensitivityY = 0.75;
  host::AddMotion(acc, 1, 1);  // 0.75 each
  host::AddMotion(acc, -1, 1);  // x back to 0, y 1.5
  int dx = 0, dy = 0;
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 1);
  host::ClearMotion(acc);
  host::AddMotion(acc, 0, 1);  // 0.75: the 0.5 left over was dropped
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dy, 0);
}

TEST(WindowMickeys, AtMost32767ARetraceTheRestLater) {
  host::MickeyAccumulator acc;
  acc.sensitivityX = 100.0;
  host::AddMotion(acc, 500, 0);  // 50,000 mickeys
  int dx = 0, dy = 0;
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dx, 32767);
  host::TakeMickeys(acc, dx, dy);
  EXPECT_EQ(dx, 50000 - 32767);
}

constexpr int64_t kFrame = 1000000 / machine::kRetracesPerSecond;

TEST(WindowPacing, RetracesFallDueSixtyASecond) {
  host::RetracePacer pacer;
  const int64_t t0 = 5000000;
  EXPECT_EQ(host::RetraceDeadline(pacer, 1, t0), t0);  // the first sets the origin
  EXPECT_EQ(host::RetraceDeadline(pacer, 2, t0 + 100), t0 + kFrame);
  // Exactly one second for 60 retraces, with no drift from rounding.
  EXPECT_EQ(host::RetraceDeadline(pacer, 61, t0 + 200), t0 + 1000000);
  EXPECT_EQ(host::RetraceDeadline(pacer, 601, t0 + 300), t0 + 10000000);
}

TEST(WindowPacing, SlightlyLateRetracesCatchUpWithoutSleeping) {
  host::RetracePacer pacer;
  host::RetraceDeadline(pacer, 1, 0);
  // 30 ms late for retrace 11: due now, origin kept, so the next ones
  // come quicker until the PC is back on time.
  const int64_t now = 10 * kFrame + 30000;
  EXPECT_EQ(host::RetraceDeadline(pacer, 11, now), now);
  EXPECT_EQ(host::RetraceDeadline(pacer, 14, now), 13 * 1000000 / 60);
}

TEST(WindowPacing, FarBehindResynchronisesInsteadOfRacing) {
  host::RetracePacer pacer;
  host::RetraceDeadline(pacer, 1, 0);
  const int64_t now = 3000000;  // a three-second stall at retrace 10
  EXPECT_EQ(host::RetraceDeadline(pacer, 10, now), now);
  EXPECT_EQ(host::RetraceDeadline(pacer, 11, now + 10), now + kFrame);
}

}  // namespace
