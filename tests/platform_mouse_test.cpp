// The mouse driver: reset, ranges, mickeys to pixels, motion counters,
// press and release counts and the event handler in interrupt context.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

pc::Registers Mouse(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = function;
  regs.cx = cx;
  regs.dx = dx;
  pc::Intr(0x33, regs);
  return regs;
}

struct Event {
  uint16_t ax, bx, cx, dx, si, di;
};

class MouseTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::PowerOn();
    events.clear();
    nested = false;
  }
  static void Install(uint16_t mask, pc::FarProcedure handler = Record) {
    pc::Registers regs;
    regs.ax = 0x0C;
    regs.cx = mask;
    regs.procedure = handler;
    pc::Intr(0x33, regs);
  }
  static void Record(const pc::Registers& r) { events.push_back({r.ax, r.bx, r.cx, r.dx, r.si, r.di}); }

  static inline std::vector<Event> events;
  static inline bool nested = false;
};

TEST_F(MouseTest, ResetDefaults) {
  Mouse(0x04, 10, 10);
  Install(1);
  const pc::Registers r = Mouse(0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  const pc::Registers pos = Mouse(0x03);
  EXPECT_EQ(pos.cx, 320);
  EXPECT_EQ(pos.dx, 100);
  const machine::MouseDriverState s = machine::MouseState();
  EXPECT_EQ(s.minX, 0);
  EXPECT_EQ(s.maxX, 639);
  EXPECT_EQ(s.minY, 0);
  EXPECT_EQ(s.maxY, 199);
  EXPECT_EQ(s.showCount, -1);
  EXPECT_FALSE(s.handlerInstalled);
  EXPECT_EQ(s.eventMask, 0);
  Mouse(0x01);
  EXPECT_EQ(machine::MouseState().showCount, 0);
}

TEST_F(MouseTest, RangesClampThePositionAtOnceAndAreOrdered) {
  Mouse(0x07, 500, 100);  // given reversed
  Mouse(0x08, 0, 50);
  EXPECT_EQ(machine::MouseState().minX, 100);
  EXPECT_EQ(machine::MouseState().maxX, 500);
  pc::Registers pos = Mouse(0x03);
  EXPECT_EQ(pos.cx, 320);
  EXPECT_EQ(pos.dx, 50);
  Mouse(0x04, 1000, 0xFFFF);  // y = -1
  pos = Mouse(0x03);
  EXPECT_EQ(pos.cx, 500);
  EXPECT_EQ(pos.dx, 0);
  machine::MoveMouse(-2000, 0);
  EXPECT_EQ(Mouse(0x03).cx, 100);
}

TEST_F(MouseTest, MickeysToPixelsKeepTheVerticalFraction) {
  Mouse(0x08, 0, 479);
  machine::MoveMouse(5, 0);
  EXPECT_EQ(Mouse(0x03).cx, 325);
  machine::MoveMouse(0, 1);
  EXPECT_EQ(Mouse(0x03).dx, 100);
  machine::MoveMouse(0, 1);
  EXPECT_EQ(Mouse(0x03).dx, 101);
  machine::MoveMouse(0, 3);
  EXPECT_EQ(Mouse(0x03).dx, 102);
  machine::MoveMouse(0, -1);  // the half pixel left over goes back
  EXPECT_EQ(Mouse(0x03).dx, 102);
  machine::MoveMouse(0, -2);
  EXPECT_EQ(Mouse(0x03).dx, 101);
}

TEST_F(MouseTest, MotionCountersAreReadOnceThenZero) {
  machine::MoveMouse(7, -3);
  machine::MoveMouse(1, -1);
  pc::Registers r = Mouse(0x0B);
  EXPECT_EQ(int16_t(r.cx), 8);
  EXPECT_EQ(int16_t(r.dx), -4);
  r = Mouse(0x0B);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
}

TEST_F(MouseTest, ButtonsReadAsBits) {
  machine::SetMouseButtons(5);
  EXPECT_EQ(Mouse(0x03).bx, 5);
  machine::SetMouseButtons(0);
  EXPECT_EQ(Mouse(0x03).bx, 0);
}

pc::Registers Count(uint16_t function, uint16_t button) {
  pc::Registers regs;
  regs.ax = function;
  regs.bx = button;
  pc::Intr(0x33, regs);
  return regs;
}

TEST_F(MouseTest, PressAndReleaseCountsAreTakenPerButton) {
  // Left clicked twice (the second at another place), right pressed and
  // held, middle never.
  machine::SetMouseButtons(1);
  machine::SetMouseButtons(0);
  machine::MoveMouse(16, 0);  // x 336
  machine::SetMouseButtons(1);
  machine::SetMouseButtons(3);
  machine::MoveMouse(8, 0);  // x 344
  machine::SetMouseButtons(2);
  struct Case {
    uint16_t function, button, count, x, y;
  };
  const Case cases[] = {
      {0x05, 0, 2, 336, 100}, {0x06, 0, 2, 344, 100}, {0x05, 1, 1, 336, 100}, {0x06, 1, 0, 0, 0},
      {0x05, 2, 0, 0, 0},     {0x05, 0, 0, 336, 100},  // taken: zero, the place stays
  };
  for (const Case& c : cases) {
    const pc::Registers r = Count(c.function, c.button);
    EXPECT_EQ(r.ax, 2) << c.function << " " << c.button;  // the buttons down now
    EXPECT_EQ(r.bx, c.count) << c.function << " " << c.button;
    EXPECT_EQ(r.cx, c.x) << c.function << " " << c.button;
    EXPECT_EQ(r.dx, c.y) << c.function << " " << c.button;
  }
  EXPECT_EQ(Count(0x05, 7).bx, 0);  // no such button
  Mouse(0x00);
  EXPECT_EQ(Count(0x06, 0).bx, 0);  // a reset forgets the counts
}

TEST_F(MouseTest, MotionOfAnySizeSaturatesWithoutOverflow) {
  // One call carries at most 16-bit motion; the counters wrap as 16-bit
  // counters do, the position stays in its range (UBSan checks the rest).
  struct Case {
    int dx, dy;
    int16_t countX, countY;
    uint16_t x, y;
  };
  const Case cases[] = {
      {INT32_MIN, INT32_MAX, -32768, 32767, 0, 199},
      {INT32_MAX, INT32_MIN, 32767, -32768, 639, 0},
      {-32768, 32767, -32768, 32767, 0, 199},
  };
  for (const Case& c : cases) {
    Mouse(0x00);
    machine::MoveMouse(c.dx, c.dy);
    const pc::Registers counters = Mouse(0x0B);
    EXPECT_EQ(int16_t(counters.cx), c.countX) << c.dx;
    EXPECT_EQ(int16_t(counters.dx), c.countY) << c.dy;
    const pc::Registers pos = Mouse(0x03);
    EXPECT_EQ(pos.cx, c.x) << c.dx;
    EXPECT_EQ(pos.dx, c.y) << c.dy;
  }
}

TEST_F(MouseTest, MotionHandlerIsCalledOnMotionOnly) {
  Install(1);
  machine::SetMouseButtons(1);
  machine::SetMouseButtons(0);
  EXPECT_TRUE(events.empty());
  machine::MoveMouse(0, 1);  // counters change, position not yet
  machine::MoveMouse(4, 1);
  machine::MoveMouse(0, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].ax, 1);
  EXPECT_EQ(events[1].cx, 324);
  EXPECT_EQ(events[1].dx, 101);
  EXPECT_EQ(events[1].si, 4);
  EXPECT_EQ(events[1].di, 2);
}

TEST_F(MouseTest, ButtonConditionsFollowTheMask) {
  Install(0x02 | 0x10);  // left press, right release
  machine::SetMouseButtons(1);
  machine::SetMouseButtons(3);
  machine::SetMouseButtons(0);
  machine::MoveMouse(3, 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].ax, 0x02);
  EXPECT_EQ(events[0].bx, 1);
  EXPECT_EQ(events[1].ax, 0x10);
  EXPECT_EQ(events[1].bx, 0);
}

TEST_F(MouseTest, HeldBackWhileInterruptsAreDisabled) {
  Install(1);
  pc::DisableInterrupts();
  machine::MoveMouse(1, 0);
  machine::MoveMouse(1, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(machine::MouseState().x, 320);  // the input waits with the interrupt
  pc::EnableInterrupts();
  ASSERT_EQ(events.size(), 1u);  // the motion added up
  EXPECT_EQ(events[0].cx, 322);
  pc::DisableInterrupts();
  pc::EnableInterrupts();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(MouseTest, HandlerIsNotReentered) {
  Install(1, [](const pc::Registers& r) {
    EXPECT_FALSE(nested);
    nested = true;
    Record(r);
    if (events.size() == 1) machine::MoveMouse(8, 0);  // comes while the handler runs
    nested = false;
  });
  machine::MoveMouse(8, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].cx, 328);
  EXPECT_EQ(events[1].cx, 336);
}

TEST_F(MouseTest, ResetRemovesTheHandler) {
  Install(1);
  Mouse(0x00);
  machine::MoveMouse(5, 5);
  EXPECT_TRUE(events.empty());
}

}  // namespace
