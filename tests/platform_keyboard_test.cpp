// The BIOS keyboard buffer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

TEST(Keyboard, HoldsFifteenKeysAndDropsTheRest) {
  testing_support::PowerOn();
  EXPECT_FALSE(pc::KeyPressed());
  for (int i = 0; i < 20; ++i) machine::PushKey(uint8_t('a' + i), uint8_t(i));
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(pc::KeyPressed());
    EXPECT_TRUE(pc::KeyPressed()) << "a test leaves the key in place";
    EXPECT_EQ(pc::ReadKey(), 'a' + i);
  }
  EXPECT_FALSE(pc::KeyPressed());
}

TEST(Keyboard, ExtendedKeyArrivesAsZeroThenItsScanCode) {
  testing_support::PowerOn();
  machine::PushKey(0, 0x48);
  machine::PushKey('5', 0x06);
  EXPECT_EQ(pc::ReadKey(), 0);
  EXPECT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 0x48);
  EXPECT_EQ(pc::ReadKey(), '5');
  EXPECT_FALSE(pc::KeyPressed());
}

TEST(Keyboard, ReadKeyWaitsThroughRetracesUntilAKeyComes) {
  testing_support::PowerOn();
  machine::SetRetraceHook([] {
    if (machine::Retraces() == 3) machine::PushKey(27, 0x01);
  });
  EXPECT_EQ(pc::ReadKey(), 27);
  EXPECT_EQ(machine::Retraces(), 3u);
  machine::SetRetraceHook(nullptr);
}

// What the window's title tells while the program waits in the BIOS for a
// key: waiting at each retrace of the wait, not before it, not after the
// key, and not while the program only polls.
TEST(Keyboard, TheWaitForAKeyIsSeenFromRetraces) {
  testing_support::PowerOn();
  static std::vector<bool> seen;
  seen.clear();
  machine::SetRetraceHook([] {
    seen.push_back(machine::WaitingForKey());
    if (machine::Retraces() == 3) machine::PushKey('a', 0x1E);
  });
  EXPECT_FALSE(machine::WaitingForKey());
  EXPECT_FALSE(pc::KeyPressed());
  EXPECT_FALSE(machine::WaitingForKey()) << "polling is no wait";
  EXPECT_EQ(pc::ReadKey(), 'a');
  EXPECT_FALSE(machine::WaitingForKey());
  ASSERT_FALSE(seen.empty());
  for (bool waiting : seen) EXPECT_TRUE(waiting);
  machine::SetRetraceHook(nullptr);
  machine::PushKey('b', 0x30);
  EXPECT_EQ(pc::ReadKey(), 'b');
  EXPECT_FALSE(machine::WaitingForKey()) << "a key already there is no wait";
}

TEST(Keyboard, PowerOnEmptiesTheBuffer) {
  testing_support::PowerOn();
  machine::PushKey(0, 0x50);
  pc::ReadKey();
  testing_support::PowerOn();
  EXPECT_FALSE(pc::KeyPressed()) << "neither keys nor a pending scan code survive";
}

}  // namespace
