// The interrupt flag on the emulated PC: a window function that returns
// with interrupts off (as SeaVGABIOS's does) leaves the caller's flag as it
// was; while the flag is clear the BIOS clock takes no tick (one waits, the
// others are lost) and the mouse's input waits, then comes in order.
#include <gtest/gtest.h>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

constexpr uint64_t kMicrosPerTick = 54925;

void PowerOn(bool masks) {
  machine::Settings settings;
  settings.adapter = testing_support::VbeCapture("qemu-stdvga-16mb.bin");
  settings.windowFunctionMasksInterrupts = masks;
  testing_support::PowerOn(settings);
}

// The window function of mode 111h, after setting the mode.
uint32_t WindowFunction() {
  pc::Registers regs;
  regs.ax = 0x4F02;
  regs.bx = 0x111;
  pc::Intr(0x10, regs);
  uint8_t info[256] = {};
  regs = {};
  regs.ax = 0x4F01;
  regs.cx = 0x111;
  regs.buffer = info;
  pc::Intr(0x10, regs);
  return uint32_t(info[12] | info[13] << 8 | info[14] << 16 | uint32_t(info[15]) << 24);
}

void MoveWindow(uint32_t entry, uint16_t bank) {
  pc::Registers regs;
  regs.bx = 0;
  regs.dx = bank;
  pc::CallFar(entry, regs);
}

// Virtual time passes by `micros` in calls that change nothing.
void Pass(uint64_t micros) {
  const uint64_t until = machine::Now() + micros;
  while (machine::Now() < until) pc::PortIn8(0x3C6);
}

TEST(InterruptFlag, AFarCallGivesTheCallerItsFlagBack) {
  for (const bool masks : {false, true}) {
    for (const bool enabled : {true, false}) {
      PowerOn(masks);
      const uint32_t entry = WindowFunction();
      if (!enabled) pc::DisableInterrupts();
      MoveWindow(entry, 1);
      EXPECT_EQ(machine::WindowPosition(), 1u);
      EXPECT_EQ(machine::InterruptsEnabled(), enabled) << "masks " << masks << ", caller's flag " << enabled;
      pc::SetWindow(entry, 0, 2);
      EXPECT_EQ(machine::WindowPosition(), 2u);
      EXPECT_EQ(machine::InterruptsEnabled(), enabled) << "SetWindow, masks " << masks << ", caller's flag " << enabled;
    }
  }
}

TEST(InterruptFlag, TheClockTakesNoTickWhileInterruptsAreOff) {
  PowerOn(false);
  const uint32_t before = pc::ClockTicks();
  pc::DisableInterrupts();
  Pass(10 * kMicrosPerTick);
  EXPECT_EQ(pc::ClockTicks(), before);
  pc::EnableInterrupts();
  // Of the ten ticks that fell due, the one that waited is taken.
  const uint32_t after = pc::ClockTicks();
  EXPECT_EQ(after, before + 1);
  Pass(3 * kMicrosPerTick);
  EXPECT_GE(pc::ClockTicks(), after + 2);
  EXPECT_LE(pc::ClockTicks(), after + 3);
}

TEST(InterruptFlag, AShortMaskLosesNoTick) {
  PowerOn(false);
  const uint64_t start = machine::Now();
  const uint32_t before = pc::ClockTicks();
  for (int i = 0; i < 40; ++i) {
    pc::DisableInterrupts();
    Pass(kMicrosPerTick / 2);
    pc::EnableInterrupts();
  }
  const uint64_t ticks = (machine::Now() - start) / kMicrosPerTick;
  EXPECT_GE(pc::ClockTicks() - before, ticks);
  EXPECT_LE(pc::ClockTicks() - before, ticks + 1);
}

TEST(InterruptFlag, MouseInputWaitsAndComesInOrder) {
  PowerOn(false);
  pc::Registers reset;
  pc::Intr(0x33, reset);
  pc::DisableInterrupts();
  machine::SetMouseButtons(1);
  machine::MoveMouse(16, 0);
  machine::SetMouseButtons(0);
  pc::Registers state;
  state.ax = 0x03;
  pc::Intr(0x33, state);
  EXPECT_EQ(state.bx, 0);
  EXPECT_EQ(state.cx, 320);
  pc::EnableInterrupts();
  // Pressed at 320, released at 336.
  pc::Registers presses;
  presses.ax = 0x05;
  pc::Intr(0x33, presses);
  EXPECT_EQ(presses.bx, 1);
  EXPECT_EQ(presses.cx, 320);
  pc::Registers releases;
  releases.ax = 0x06;
  pc::Intr(0x33, releases);
  EXPECT_EQ(releases.bx, 1);
  EXPECT_EQ(releases.cx, 336);
}

}  // namespace
