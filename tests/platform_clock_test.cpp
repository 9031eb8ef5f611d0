// Virtual time: the retrace bit of port 3DAh, the retrace hook, the
// fast-forward of polling loops, the BIOS clock and the random generator.
#include <gtest/gtest.h>

#include <ctime>

#include <functional>
#include <vector>

#include "platform/emulated/machine.h"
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

// ------------------------------------------------ polling, fast-forwarded
//
// Small programs that wait in polling loops run twice: as they are, and
// with a look at the clock after every call, which times every call one by
// one. What they note (each answer that changed, with the virtual time and
// retrace at which they saw it, and what the retrace hook and the mouse
// handler saw) must be the same; the plain run must make far fewer calls.
namespace waiting {

bool timeEveryCall = false;
uint64_t calls = 0;
std::vector<uint64_t> notes;

void Called() {
  ++calls;
  if (timeEveryCall) machine::Now();
}
void Note(uint64_t what, uint64_t value) {
  notes.insert(notes.end(), {what, value, machine::Now(), machine::Retraces()});
}

uint8_t Status() {
  const uint8_t v = pc::PortIn8(0x3DA);
  Called();
  return v;
}
void Retrace() {
  while (Status() & 0x08) {
  }
  while (!(Status() & 0x08)) {
  }
}
pc::Registers Mouse(uint16_t function, pc::FarProcedure procedure = nullptr, uint16_t cx = 0) {
  pc::Registers regs;
  regs.ax = function;
  regs.cx = cx;
  regs.procedure = procedure;
  pc::Intr(0x33, regs);
  Called();
  return regs;
}
bool Key() {
  const bool k = pc::KeyPressed();
  Called();
  return k;
}
uint8_t Read() {
  const uint8_t k = pc::ReadKey();
  Called();
  return k;
}
uint32_t Ticks() {
  const uint32_t t = pc::ClockTicks();
  Called();
  return t;
}

// Input by retrace: keys, a press, motion and a release.
void Input() {
  const uint64_t frame = machine::Retraces();
  Note(1, frame);
  switch (frame) {
    case 2: machine::PushKey('a', 0x1E); break;
    case 4: machine::SetMouseButtons(1); break;
    case 5: machine::MoveMouse(24, -16); break;
    case 7: machine::SetMouseButtons(0); break;
    case 9: machine::PushKey('b', 0x30); break;
    case 12: machine::PushKey(27, 0x01); break;
    default: break;
  }
}
void Handler(const pc::Registers& regs) { Note(2, regs.ax | uint32_t(regs.bx) << 16); }

// The driver's retrace wait in a loop, reading each key.
void RetraceLoop() {
  for (;;) {
    Retrace();
    if (Key()) {
      const uint8_t k = Read();
      Note(3, k);
      if (k == 27) return;
    }
  }
}
// A main loop of five polls as tankfield's: three button reads, the motion
// counters, the keyboard; the mouse handler notes the events.
void MainLoop() {
  Mouse(0x0C, Handler, 0x1F);
  uint16_t buttons = 0;
  for (;;) {
    const uint16_t first = Mouse(0x03).bx;
    Mouse(0x03);
    Mouse(0x03);
    const pc::Registers motion = Mouse(0x0B);
    if (first != buttons) Note(4, buttons = first);
    if (motion.cx || motion.dx) Note(5, motion.cx | uint32_t(motion.dx) << 16);
    if (Key()) {
      const uint8_t k = Read();
      Note(3, k);
      if (k == 27) return;
    }
  }
}
// Waiting for the BIOS clock to move on, five times.
void ClockLoop() {
  uint32_t last = Ticks();
  for (int changes = 0; changes < 5;) {
    const uint32_t t = Ticks();
    if (t != last) {
      Note(6, last = t);
      ++changes;
    }
  }
}
// Keys read with the BIOS's own wait.
void KeyWait() {
  for (uint8_t k = 0; k != 27;) Note(3, k = Read());
}
// A cycle of 17 questions: longer than any the PC fast-forwards.
void LongCycle() {
  const uint16_t ports[] = {0x3C4, 0x3C5, 0x3CE, 0x3CF, 0x3C6, 0x3C8, 0x3DA, 0x300, 0x301,
                            0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x309};
  for (;;) {
    for (uint16_t port : ports) {
      pc::PortIn8(port);
      Called();
    }
    if (Key() && Read() == 27) return;
  }
}

struct Run {
  std::vector<uint64_t> notes;
  uint64_t calls = 0;
};

Run RunProgram(void (*program)(), bool timed) {
  testing_support::PowerOn();
  timeEveryCall = timed;
  calls = 0;
  notes.clear();
  machine::SetRetraceHook(Input);
  program();
  machine::SetRetraceHook(nullptr);
  Note(0, 0);
  return {notes, calls};
}

}  // namespace waiting

TEST(PollingLoops, PassWithoutTheirRepetitionsAndSeeEverythingAtTheSameTime) {
  enum Calls { kFewer, kAsMany };
  struct Case {
    const char* name;
    void (*program)();
    Calls calls;
  };
  const Case cases[] = {
      {"retrace wait", waiting::RetraceLoop, kFewer}, {"main loop", waiting::MainLoop, kFewer},
      {"clock", waiting::ClockLoop, kFewer},          {"BIOS key wait", waiting::KeyWait, kAsMany},  // its wait is one call
      {"17-call cycle", waiting::LongCycle, kAsMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock starts from the host's time of day in whole seconds at
    // power-on: the two runs are compared when they powered on in the same
    // second (a run takes milliseconds; a second that ends between them is
    // taken again).
    waiting::Run timed, plain;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t before = std::time(nullptr);
      timed = waiting::RunProgram(c.program, true);
      plain = waiting::RunProgram(c.program, false);
      if (std::time(nullptr) == before) break;
    }
    EXPECT_EQ(plain.notes, timed.notes);
    EXPECT_GT(timed.notes.size(), 4 * 8u);
    if (c.calls == kFewer) {
      EXPECT_LT(plain.calls * 50, timed.calls) << plain.calls << " calls against " << timed.calls;
    } else {
      EXPECT_EQ(plain.calls, timed.calls);
    }
  }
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
