// Virtual time: the retrace bit of port 3DAh, the retrace hook, the BIOS
// clock and the random generator.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

uint64_t FrameStart(uint64_t n) { return n * 1000000 / 60; }

// The driver's wait: while the bit is 1, then while it is 0.
void WaitRetrace() {
  while (pc::PortIn8(0x3DA) & 0x08) {
  }
  while (!(pc::PortIn8(0x3DA) & 0x08)) {
  }
}

class ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::PowerOn();
    hookCalls = 0;
    depth = maxDepth = 0;
    retracesSeenByHook.clear();
  }
  void TearDown() override { machine::SetRetraceHook(nullptr); }

  static inline int hookCalls = 0;
  static inline int depth = 0, maxDepth = 0;
  static inline std::vector<uint64_t> retracesSeenByHook;
};

TEST_F(ClockTest, WaitRetraceReturnsAtEachFrameStartAfterTheHook) {
  machine::SetRetraceHook([] {
    ++hookCalls;
    retracesSeenByHook.push_back(machine::Now());
  });
  // Power-on is inside the retrace of frame 0: the wait runs to frame 1.
  EXPECT_TRUE(pc::PortIn8(0x3DA) & 0x08);
  WaitRetrace();
  EXPECT_EQ(machine::Now(), FrameStart(1));
  EXPECT_EQ(machine::Retraces(), 1u);
  ASSERT_EQ(hookCalls, 1);
  EXPECT_EQ(retracesSeenByHook[0], FrameStart(1));
  // Called again right away, during that retrace: the next frame.
  WaitRetrace();
  EXPECT_EQ(machine::Now(), FrameStart(2));
  EXPECT_EQ(hookCalls, 2);
}

TEST_F(ClockTest, RetraceBitLastsSixtyFourMicroseconds) {
  WaitRetrace();
  int ones = 1;  // the read that ended the wait
  while (pc::PortIn8(0x3DA) & 0x08) ++ones;
  EXPECT_EQ(ones, 64);
  EXPECT_EQ(machine::Now(), FrameStart(1) + 64);
}

TEST_F(ClockTest, SixtyFramesAreOneVirtualSecond) {
  machine::SetRetraceHook([] { ++hookCalls; });
  for (int i = 0; i < 60; ++i) WaitRetrace();
  EXPECT_EQ(machine::Now(), 1000000u);
  EXPECT_EQ(machine::Retraces(), 60u);
  EXPECT_EQ(hookCalls, 60);
}

TEST_F(ClockTest, HookIsNotReenteredByItsOwnCalls) {
  machine::SetRetraceHook([] {
    ++hookCalls;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // The first call lasts long enough to cross the next frame start.
    if (hookCalls == 1) {
      for (int i = 0; i < 20000; ++i) pc::PortIn8(0x3DA);
    }
    --depth;
  });
  // Frame 2 begins inside the hook of frame 1 and gets no call of its own;
  // the wait then ends at frame 3.
  WaitRetrace();
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(machine::Retraces(), 3u);
  EXPECT_EQ(hookCalls, 2);
}

TEST_F(ClockTest, HookMayEndTheProgram) {
  machine::SetRetraceHook([] { throw machine::ProgramEnd{7}; });
  try {
    WaitRetrace();
    FAIL() << "the hook's ProgramEnd did not come through";
  } catch (const machine::ProgramEnd& end) {
    EXPECT_EQ(end.code, 7);
  }
  // The hook is free again afterwards.
  machine::SetRetraceHook([] { ++hookCalls; });
  WaitRetrace();
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(ClockTest, EveryCallCostsOneMicrosecond) {
  const uint64_t before = machine::Now();
  pc::KeyPressed();
  pc::Random(10);
  pc::PortOut16(0x3C4, 0x0302);
  pc::ClockTicks();
  EXPECT_EQ(machine::Now(), before + 4);
  pc::Window()[0] = 1;  // plain memory
  EXPECT_EQ(machine::Now(), before + 4);
}

TEST_F(ClockTest, ClockTicksAdvanceWithVirtualTime) {
  const uint32_t start = pc::ClockTicks();
  for (int i = 0; i < 60 * 10; ++i) WaitRetrace();
  const uint32_t later = pc::ClockTicks();
  const uint32_t elapsed = (later + 0x1800B0 - start) % 0x1800B0;
  EXPECT_GE(elapsed, 181u);
  EXPECT_LE(elapsed, 183u);
}

TEST(Random, ClassicGeneratorFromSeedZeroAndFixedSeeds) {
  testing_support::PowerOn();
  const uint16_t expected[] = {0, 3, 86, 20, 27};  // seed 0, n = 100
  for (uint16_t e : expected) EXPECT_EQ(pc::Random(100), e);
  EXPECT_EQ(pc::Random(0), 0);

  machine::Settings settings;
  settings.fixedSeed = true;
  settings.seed = 12345;
  std::vector<uint16_t> first, second;
  for (std::vector<uint16_t>* run : {&first, &second}) {
    testing_support::PowerOn(settings);
    pc::Randomize();
    for (int i = 0; i < 100; ++i) run->push_back(pc::Random(1000));
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[0], 385);
  EXPECT_EQ(first[1], 289);
  for (uint16_t v : first) EXPECT_LT(v, 1000);
}

}  // namespace
