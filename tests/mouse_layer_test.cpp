// The layer over the mouse driver: reset and position, ranges, the three
// button tests on every button state, and the motion counters that
// overwrite the position in the shared register record.
#include <gtest/gtest.h>

#include "mouse/mouse.h"
#include "platform/pc.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"

namespace {

class MouseLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::PowerOn();
    mouse::MouseRegs = {};
  }
};

TEST_F(MouseLayerTest, InitLeavesThePointerAt320By96WithTheCursorOn) {
  mouse::MouseInit();
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 320);
  EXPECT_EQ(mouse::MouseRegs.DX, 96);
  EXPECT_EQ(mouse::MouseRegs.BX, 0);
  EXPECT_EQ(machine::MouseState().showCount, 0);
}

TEST_F(MouseLayerTest, RangesAndPositionReachTheDriver) {
  mouse::MouseInit();
  mouse::MouseSetXRange(100, 200);
  mouse::MouseSetYRange(50, 60);
  mouse::MouseSetPos(500, 10);
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 200);
  EXPECT_EQ(mouse::MouseRegs.DX, 50);
  mouse::MouseSetPos(150, 55);
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 150);
  EXPECT_EQ(mouse::MouseRegs.DX, 55);
}

struct ButtonCase {
  uint16_t state;
  bool left, right, any;
};

class MouseButtonTest : public MouseLayerTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MouseButtonTest, ButtonTestsReadTheStateAnew) {
  const ButtonCase& c = GetParam();
  mouse::MouseInit();
  machine::SetMouseButtons(c.state);
  EXPECT_EQ(mouse::MouseLeftButton(), c.left);
  EXPECT_EQ(mouse::MouseRightButton(), c.right);
  EXPECT_EQ(mouse::MouseAnyButton(), c.any);
  EXPECT_EQ(mouse::MouseRegs.BX, c.state);
  EXPECT_EQ(mouse::MouseRegs.CX, 320);  // function 03h refreshes the position too
  machine::SetMouseButtons(0);
  EXPECT_FALSE(mouse::MouseAnyButton());
}

INSTANTIATE_TEST_SUITE_P(States, MouseButtonTest,
                         ::testing::Values(ButtonCase{0, false, false, false},
                                           ButtonCase{1, true, false, true},
                                           ButtonCase{2, false, true, true},
                                           ButtonCase{3, true, true, true},
                                           ButtonCase{4, false, false, true},
                                           ButtonCase{5, true, false, true},
                                           ButtonCase{6, false, true, true},
                                           ButtonCase{7, true, true, true}),
                         [](const auto& p) { return "State" + std::to_string(p.param.state); });

TEST_F(MouseLayerTest, MotionCountsSinceTheLastRead) {
  mouse::MouseInit();
  int16_t dx = 0, dy = 0;
  mouse::MouseMotion(dx, dy);
  machine::MoveMouse(7, -5);
  machine::MoveMouse(-2, -1);
  mouse::MouseMotion(dx, dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -6);
  mouse::MouseMotion(dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST_F(MouseLayerTest, MotionOverwritesThePositionInTheRecord) {
  mouse::MouseInit();
  int16_t dx = 0, dy = 0;
  mouse::MouseMotion(dx, dy);
  machine::MoveMouse(3, 4);
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 323);
  EXPECT_EQ(mouse::MouseRegs.DX, 98);  // two mickeys a pixel vertically
  mouse::MouseMotion(dx, dy);
  EXPECT_EQ(mouse::MouseRegs.CX, 3);
  EXPECT_EQ(mouse::MouseRegs.DX, 4);
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 323);
}

TEST_F(MouseLayerTest, InitResetsRangesAndRemovesTheHandler) {
  mouse::MouseInit();
  mouse::MouseSetXRange(0, 10);
  pc::Registers regs;
  regs.ax = 0x0C;
  regs.cx = 1;
  regs.procedure = [](const pc::Registers&) {};
  pc::Intr(0x33, regs);
  ASSERT_TRUE(machine::MouseState().handlerInstalled);
  mouse::MouseInit();
  EXPECT_FALSE(machine::MouseState().handlerInstalled);
  mouse::MousePoll();
  EXPECT_EQ(mouse::MouseRegs.CX, 320);
}

}  // namespace
