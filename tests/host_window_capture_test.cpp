// The rules of the captured mouse shared by the window and the page
// (host/input/mouse_capture.h): which presses, releases and motion are
// the PC's, and that the capturing click never reaches it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/input/input_queue.h"
#include "host/input/mouse_capture.h"

namespace {

// Plays `events` as a back-end meets them and says what the PC was
// queued. Events: "P1" a press of button 1 (0: a button the PC has
// none of), "R1" its release, "M" motion, "C" the capture arriving
// (the page's pointer lock), "X" the host taking the mouse back. With
// `capturesAtClick` the capturing press captures at once, as the window
// does; the page waits for its "C". What the PC gets: "P1", "R1", "M",
// and "A" for all its buttons lifted.
std::string Play(const std::string& events, bool capturesAtClick) {
  host::MouseCapture mouse;
  host::InputQueue queue;
  std::istringstream in(events);
  std::string pc, event;
  auto give = [&pc](const std::string& what) { pc += (pc.empty() ? "" : " ") + what; };
  while (in >> event) {
    const auto button = static_cast<uint16_t>(event.size() > 1 ? event[1] - '0' : 0);
    switch (event[0]) {
      case 'P':
        switch (host::MousePress(mouse, button)) {
          case host::PressUse::kPc: give(event); break;
          case host::PressUse::kCapture:
            if (capturesAtClick) host::SetMouseCaptured(mouse, true);
            break;
          case host::PressUse::kNothing: break;
        }
        break;
      case 'R':
        if (host::MouseReleaseForPc(mouse, button)) give(event);
        break;
      case 'M':
        if (host::MouseMotionForPc(mouse)) give("M");
        break;
      case 'C': host::SetMouseCaptured(mouse, true); break;
      case 'X':
        host::ReleaseMouse(mouse, queue);
        // The lifting goes through the queue, in its turn.
        if (!queue.mouse.empty() && queue.mouse.back().kind == host::InputKind::kReleaseAll) give("A");
        queue.mouse.clear();
        break;
    }
  }
  return pc;
}

struct CaptureCase {
  const char* name;
  const char* events;
  bool capturesAtClick;
  const char* pc;
};

class MouseCaptureRules : public testing::TestWithParam<CaptureCase> {};

TEST_P(MouseCaptureRules, WhatThePcGets) {
  const CaptureCase& c = GetParam();
  EXPECT_EQ(Play(c.events, c.capturesAtClick), c.pc) << c.events;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MouseCaptureRules,
    testing::Values(
        // The window: the click that captures is the host's, down and up.
        CaptureCase{"CapturingClickIsTheHosts", "M P1 R1 M P1 R1", true, "M P1 R1"},
        // Another button while the capturing one is held is the PC's; the
        // capturing button's release is still the host's.
        CaptureCase{"SecondButtonDuringTheCapturingClick", "P1 P2 R2 R1", true, "P2 R2"},
        // The host takes the mouse back with a button down: the PC's
        // buttons go up then, and the late release is not the PC's.
        CaptureCase{"ReleasedWhileHeld", "P1 R1 P2 X R2 M", true, "P2 A"},
        // The next click after a release captures again, unseen.
        CaptureCase{"CapturedAgain", "P1 R1 X P1 R1 P1", true, "A P1"},
        // A button the PC has none of captures, and is nothing after.
        CaptureCase{"OtherButton", "P0 R0 P0 R0 P4 R4", true, "P4 R4"},
        // The page: the capture comes after the press, before or after its
        // release; either way the click stays the host's.
        CaptureCase{"PageCaptureBeforeTheRelease", "P1 C R1 P1 R1", false, "P1 R1"},
        CaptureCase{"PageCaptureAfterTheRelease", "P1 R1 M C M", false, "M"},
        // The page refuses the pointer lock: nothing reaches the PC, and
        // every click asks again.
        CaptureCase{"PageNeverCaptures", "P1 R1 M P2 R2", false, ""}),
    [](const testing::TestParamInfo<CaptureCase>& param) { return std::string(param.param.name); });

}  // namespace
