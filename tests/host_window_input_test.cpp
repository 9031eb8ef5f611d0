// The window's mouse motion to mickeys, the queue that hands host input to
// the PC, and its pacing of retraces to the wall clock (given clock values;
// nothing here sleeps or measures time).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/scripts/options.h"
#include "host/input/input_queue.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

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

TEST(WindowMickeys, HugeSensitivitiesSaturateInsteadOfOverflowing) {
  // What the option refuses (host/scripts/options.cpp), the accumulator still
  // survives: no NaN, no infinity, never more than 32767 a retrace.
  struct Case {
    double sensitivity;
    int motion[3];
  };
  const Case cases[] = {
      {1e308, {INT_MAX, INT_MIN, 1}},
      {1e308, {1, -1, 1}},
      {INFINITY, {5, -5, 0}},  // infinity minus infinity would be NaN
      {100.0, {INT_MAX, INT_MAX, INT_MAX}},
  };
  for (const Case& c : cases) {
    host::MickeyAccumulator acc;
    acc.sensitivityX = acc.sensitivityY = c.sensitivity;
    for (int m : c.motion) {
      host::AddMotion(acc, m, m == INT_MIN ? INT_MAX : -m);
      int dx = 0, dy = 0;
      host::TakeMickeys(acc, dx, dy);
      EXPECT_TRUE(std::isfinite(acc.restX) && std::isfinite(acc.restY)) << c.sensitivity << " " << m;
      EXPECT_LE(std::abs(dx), 32767);
      EXPECT_LE(std::abs(dy), 32767);
    }
  }
}

TEST(WindowMickeys, SensitivityOptionIsBounded) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"1", true},       {"0.01", true},   {"100", true},  {"0.5,2", true},
      {"1e308", false},  {"100.5", false}, {"0.009", false}, {"1,1e308", false},
      {"1e-300", false}, {"nan", false},   {"inf", false}, {"-1", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"tankfield", "--sensitivity", c.value};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    host::Program program{"tankfield", "1.0", [] {}, {}};
    host::Options options;
    std::string error;
    const host::ParseResult result =
        host::ParseOptions(static_cast<int>(argv.size()), argv.data(), program, options, error);
    EXPECT_EQ(result == host::ParseResult::kRun, c.accepted) << c.value << ": " << error;
    if (!c.accepted) {
      EXPECT_NE(error.find("0.01 to 100"), std::string::npos) << error;
    }
  }
}

// ------------------------------------------------------------ input queue

// Host events, one string a retrace: "P1" press button 1, "R2" release
// button 2, "X" release everything (the host takes the mouse back), "M5,-3"
// motion, "K" a key, "k" its typematic repeat.
std::vector<host::InputEvent> Events(const std::string& text) {
  std::vector<host::InputEvent> events;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    host::InputEvent e;
    if (c == ' ') continue;
    if (c == 'P' || c == 'R') {
      e.kind = c == 'P' ? host::InputKind::kPress : host::InputKind::kRelease;
      e.button = static_cast<uint16_t>(text[i++] - '0');
    } else if (c == 'X') {
      e.kind = host::InputKind::kReleaseAll;
    } else if (c == 'M') {
      size_t used = 0;
      e.kind = host::InputKind::kMotion;
      e.dx = std::stoi(text.substr(i), &used);
      i += used + 1;  // the comma
      e.dy = std::stoi(text.substr(i), &used);
      i += used;
    } else {
      e.kind = host::InputKind::kKey;
      e.character = 'a';
      e.scanCode = 0x1E;
      e.repeat = c == 'k';
    }
    events.push_back(e);
  }
  return events;
}

// What the PC was given at one retrace, in the same words.
std::string Words(const std::vector<host::DeliveredInput>& delivered) {
  std::string text;
  for (const host::DeliveredInput& d : delivered) {
    if (!text.empty()) text += ' ';
    switch (d.kind) {
      case host::InputKind::kPress:
        text += 'P';
        text += std::to_string(d.button);
        break;
      case host::InputKind::kRelease:
        text += 'R';
        text += std::to_string(d.button);
        break;
      case host::InputKind::kMotion:
        text += 'M';
        text += std::to_string(d.dx);
        text += ',';
        text += std::to_string(d.dy);
        break;
      default: text += 'K'; break;
    }
  }
  return text;
}

// Conditions the program's event handler was called with (int 33h 0Ch).
std::vector<uint16_t> handlerCalls;
void CountCall(const pc::Registers& regs) { handlerCalls.push_back(regs.ax); }

// Clicks of 1 ms (a press and its release between two retraces) and their
// neighbours: what reaches the PC at each retrace, and what a program that
// polls once a retrace, counts presses (05h) or takes events (0Ch) sees.
TEST(WindowInputQueue, EveryClickReachesAProgramThatPollsOnceARetrace) {
  struct Case {
    const char* name;
    std::vector<std::string> host;       // events arriving before each retrace
    std::vector<std::string> delivered;  // what the PC gets at each retrace
    int leftPresses;                     // of button 1
  };
  const Case cases[] = {
      {"press and release in one retrace", {"P1 R1", "", ""}, {"P1", "R1", ""}, 1},
      {"two clicks in one retrace", {"P1 R1 P1 R1", "", "", "", ""}, {"P1", "R1", "P1", "R1", ""}, 2},
      {"press in one, release in the next", {"P1", "R1", ""}, {"P1", "R1", ""}, 1},
      {"motion around a short click keeps its place",
       {"M2,0 P1 M3,1 R1 M4,0", "", ""}, {"M2,0 P1 M3,1", "R1 M4,0", ""}, 1},
      {"a drag: motion while held, release after it",
       {"P1", "M5,5", "M1,0 R1 M7,0"}, {"P1", "M5,5", "M1,0 R1 M7,0"}, 1},
      {"two buttons in one retrace change together",
       {"P1 P2 R1 R2", "", ""}, {"P1 P2", "R1 R2", ""}, 1},
      {"a later button waits behind an earlier one's second change",
       {"P1 R1 P2 R2", "", ""}, {"P1", "R1 P2", "R2"}, 1},
      {"clicks arriving while earlier ones still wait keep their order",
       {"P1 R1", "P1 R1", "", "", ""}, {"P1", "R1", "P1", "R1", ""}, 2},
      {"the host taking the mouse back waits like a release",
       {"P1 P4 X", "", ""}, {"P1 P4", "R1 R4", ""}, 1},
      {"a release of a button that is up changes nothing",
       {"R1 P1", "R2 R1", ""}, {"P1", "R1", ""}, 1},
  };
  for (const Case& c : cases) {
    testing_support::PowerOn();
    handlerCalls.clear();
    pc::Registers install;
    install.ax = 0x0C;
    install.cx = 0x7F;
    install.procedure = CountCall;
    pc::Intr(0x33, install);

    host::InputQueue queue;
    int polledLeftDowns = 0;  // retraces at which a poll (03h) saw button 1 down
    for (size_t r = 0; r < c.host.size(); ++r) {
      for (const host::InputEvent& e : Events(c.host[r])) host::QueueInput(queue, e);
      std::vector<host::DeliveredInput> delivered;
      host::DeliverInput(queue, delivered);
      EXPECT_EQ(Words(delivered), c.delivered[r]) << c.name << ", retrace " << r;
      pc::Registers poll;
      poll.ax = 0x03;
      pc::Intr(0x33, poll);
      if (poll.bx & 1) ++polledLeftDowns;
      // The recording's view agrees with what the driver holds.
      EXPECT_EQ(machine::MouseState().buttons, queue.buttons) << c.name;
    }
    EXPECT_TRUE(queue.mouse.empty()) << c.name;
    EXPECT_EQ(queue.buttons, 0) << c.name;
    EXPECT_GE(polledLeftDowns, c.leftPresses) << c.name;
    pc::Registers count;
    count.ax = 0x05;
    count.bx = 0;  // left
    pc::Intr(0x33, count);
    EXPECT_EQ(count.bx, c.leftPresses) << c.name;
    count.ax = 0x06;
    count.bx = 0;
    pc::Intr(0x33, count);
    EXPECT_EQ(count.bx, c.leftPresses) << c.name;
    int pressCalls = 0;
    for (uint16_t condition : handlerCalls) pressCalls += (condition & 0x02) != 0;
    EXPECT_EQ(pressCalls, c.leftPresses) << c.name;
  }
}

TEST(WindowInputQueue, KeysWaitForRoomAndRepeatsDoNot) {
  testing_support::PowerOn();
  host::InputQueue queue;
  // 17 keys, 5 typematic repeats and a click in one retrace: 15 keys fit
  // the BIOS buffer, and the mouse does not wait for the keys.
  for (const host::InputEvent& e : Events("KKKKKKKKKKKKKKKKK kkkkk P1")) host::QueueInput(queue, e);
  std::vector<host::DeliveredInput> delivered;
  host::DeliverInput(queue, delivered);
  EXPECT_EQ(Words(delivered), "K K K K K K K K K K K K K K K P1");
  // The program reads two: the two waiting keys fill the buffer again,
  // and the repeats behind them, finding it full, are dropped.
  for (int i = 0; i < 2; ++i) pc::ReadKey();
  delivered.clear();
  host::DeliverInput(queue, delivered);
  EXPECT_EQ(Words(delivered), "K K");
  EXPECT_TRUE(queue.keys.empty());
  EXPECT_EQ(queue.repeatsDropped, 5u);
  EXPECT_EQ(host::DropNotice(queue), "");  // a keyboard's own drops them too
  int read = 2;
  while (pc::KeyPressed()) {
    pc::ReadKey();
    ++read;
  }
  EXPECT_EQ(read, 17);  // every key typed, none twice
  delivered.clear();
  host::DeliverInput(queue, delivered);
  EXPECT_EQ(Words(delivered), "");
}

// hlstest reads no keys: a person who types on and on must not take the
// mouse away. The button held before the flood comes up, later clicks
// arrive, and the drop is said once.
TEST(WindowInputQueue, AFloodOfUnreadKeysDoesNotHoldUpTheMouse) {
  testing_support::PowerOn();
  host::InputQueue queue;
  std::vector<host::DeliveredInput> delivered;
  host::QueueInput(queue, Events("P1")[0]);
  host::DeliverInput(queue, delivered);
  ASSERT_EQ(queue.buttons, 1);
  for (int i = 0; i < 6000; ++i) host::QueueInput(queue, Events("K")[0]);
  for (const host::InputEvent& e : Events("R1 P2 R2 M3,4 X")) host::QueueInput(queue, e);
  EXPECT_EQ(queue.keys.size(), host::kMaxQueuedKeys);
  EXPECT_EQ(queue.keysDropped, 6000u - host::kMaxQueuedKeys);
  EXPECT_EQ(queue.mouseDropped, 0u);
  std::string mouse;
  for (int retrace = 0; retrace < 4; ++retrace) {
    delivered.clear();
    host::DeliverInput(queue, delivered);
    for (const host::DeliveredInput& d : delivered) {
      if (d.kind == host::InputKind::kKey) continue;
      if (!mouse.empty()) mouse += ' ';
      mouse += Words({d});
    }
  }
  EXPECT_EQ(mouse, "R1 P2 R2 M3,4");
  EXPECT_EQ(queue.buttons, 0);
  EXPECT_EQ(machine::MouseState().buttons, 0);
  const std::string notice = host::DropNotice(queue);
  EXPECT_NE(notice.find("4096 keys"), std::string::npos) << notice;
  EXPECT_EQ(host::DropNotice(queue), "");  // said once
}

// A mouse lane at its bound (a program that never lets a retrace pass
// while clicks pour in): presses and motion are dropped, but a release of
// a button that is down as the lane leaves it still goes in, so no button
// stays down for the PC; a press left out takes its release with it.
TEST(WindowInputQueue, AFullMouseLaneStillLiftsEveryButton) {
  struct Case {
    const char* name;
    const char* after;         // events arriving once the lane is full
    const char* lastChanges;   // the button changes of button 1 and 2 the PC gets, in order
    uint64_t dropped;
  };
  const Case cases[] = {
      {"the release of the held button", "R1", "P1 R1", 0},
      {"the host taking the mouse back", "X", "P1 R1", 0},
      {"a press and its release, both left out", "P2 R2", "P1", 2},
      {"a release in, the press and release after it out", "R1 P1 R1", "P1 R1", 2},
      {"motion that joins nothing", "M5,5", "P1", 1},
      {"a second release-all changes nothing more", "X X R1", "P1 R1", 2},
  };
  for (const Case& c : cases) {
    testing_support::PowerOn();
    host::InputQueue queue;
    std::vector<host::DeliveredInput> delivered;
    host::QueueInput(queue, Events("P1")[0]);
    host::DeliverInput(queue, delivered);
    // Clicks of the middle button fill the lane.
    while (queue.mouse.size() < host::kMaxQueuedMouse) {
      for (const host::InputEvent& e : Events("P4 R4")) host::QueueInput(queue, e);
    }
    for (const host::InputEvent& e : Events(c.after)) host::QueueInput(queue, e);
    EXPECT_LE(queue.mouse.size(), host::kMaxQueuedMouse + 3) << c.name;
    EXPECT_EQ(queue.mouseDropped, c.dropped) << c.name;
    std::string changes = "P1";
    for (int retrace = 0; retrace < 5000 && !queue.mouse.empty(); ++retrace) {
      delivered.clear();
      host::DeliverInput(queue, delivered);
      for (const host::DeliveredInput& d : delivered) {
        if (d.button != 1 && d.button != 2) continue;
        changes += ' ';
        changes += Words({d});
      }
    }
    EXPECT_TRUE(queue.mouse.empty()) << c.name;
    EXPECT_EQ(changes, c.lastChanges) << c.name;
    const bool held = c.lastChanges == std::string("P1");
    EXPECT_EQ(queue.buttons, held ? 1 : 0) << c.name;
    EXPECT_EQ(machine::MouseState().buttons, queue.buttons) << c.name;
    EXPECT_EQ(host::DropNotice(queue).empty(), c.dropped == 0) << c.name;
  }
}

TEST(WindowInputQueue, MotionWaitingBehindAClickIsOneEntry) {
  testing_support::PowerOn();
  host::InputQueue queue;
  for (const host::InputEvent& e : Events("P1 R1")) host::QueueInput(queue, e);
  // A fast mouse sends a thousand reports a second.
  for (int i = 0; i < 10000; ++i) host::QueueInput(queue, Events("M1,-1")[0]);
  EXPECT_EQ(queue.mouse.size(), 3u);
  std::vector<host::DeliveredInput> delivered;
  host::DeliverInput(queue, delivered);
  host::DeliverInput(queue, delivered);
  EXPECT_EQ(Words(delivered), "P1 R1 M10000,-10000");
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
