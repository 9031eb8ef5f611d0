// hlstest on an adapter whose window function returns with interrupts off
// (SeaVGABIOS, QEMU's standard VGA and Cirrus): the platform layer gives
// the program its interrupt flag back after every far call, so the mouse's
// clicks still arrive and hlstest walks all its modes, as on an adapter
// that leaves the flag alone. Without that mend the first bank switch
// masks the mouse for good and hlstest stays in its first mode.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "hlstest/hlstest.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/modes.h"

namespace {

constexpr int kFramesPerClick = 20;    // press at frame 10 of each 20, release at 15
constexpr uint64_t kGiveUpFrame = 12 * kFramesPerClick + 600;  // 10 s past the last click

int modeSets = 0;

void Click() {
  const uint64_t frame = machine::Retraces();
  if (frame >= kGiveUpFrame) machine::EndProgram(124);
  if (frame % kFramesPerClick == 10) machine::SetMouseButtons(1);
  if (frame % kFramesPerClick == 15) machine::SetMouseButtons(0);
}

void CountModeSet(std::span<const uint8_t>) { ++modeSets; }

struct Profile {
  const char* name;
  bool masks;
};

class HlsTestInterruptFlag : public testing::TestWithParam<Profile> {
 protected:
  void TearDown() override {
    machine::SetRetraceHook(nullptr);
    machine::SetModeSetHook(nullptr);
  }
};

TEST_P(HlsTestInterruptFlag, ClicksWalkEveryModeAndTheProgramEnds) {
  machine::Settings settings;
  settings.adapter = testing_support::VbeCapture("qemu-stdvga-4mb.bin");
  settings.windowFunctionMasksInterrupts = GetParam().masks;
  settings.fixedSeed = true;
  settings.seed = 7;
  testing_support::PowerOn(settings);
  modeSets = 0;
  machine::SetRetraceHook(Click);
  machine::SetModeSetHook(CountModeSet);
  std::string errors;
  const int code = testing_support::RunToEnd(
      [] {
        vesa::InitDriver();
        hlstest::HlsTestMain();
      },
      errors);
  // It returned by itself (the hook would have ended it with 124), after a
  // mode set for each of the twelve modes and one for the text mode.
  EXPECT_EQ(code, -1) << "stopped at frame " << machine::Retraces() << " after " << modeSets << " mode sets";
  EXPECT_EQ(modeSets, 13);
  EXPECT_TRUE(machine::InterruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(WindowFunctions, HlsTestInterruptFlag,
                         testing::Values(Profile{"leaves_the_flag", false}, Profile{"masks_interrupts", true}),
                         [](const testing::TestParamInfo<Profile>& p) { return std::string(p.param.name); });

}  // namespace
