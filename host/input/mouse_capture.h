// The host's mouse as the window and the page share it with the PC: the
// PC has its buttons and motion only while the mouse is captured, and
// the click that captures it is the host's, its press and its release
// alike (the PC sees neither, so a click meant for the window does not
// also fire). Releasing the mouse lifts the PC's buttons. The back-ends
// do the capture itself (SDL's relative mode, the page's pointer lock);
// this says what each button and motion is for.
#pragma once

#include <cstdint>

#include "host/input/input_queue.h"

namespace host {

struct MouseCapture {
  bool captured = false;
  uint16_t swallowed = 0;  // buttons whose release belongs to the host
};

// What a button press is for.
enum class PressUse {
  kPc,       // the PC's: queue it
  kCapture,  // the capturing click: the host keeps it and its release
  kNothing,  // a button the PC has none of (bit 0), the mouse captured
};

// A press of `button` (1 left, 2 right, 4 middle, 0 another button).
// With the mouse free the press captures it: the caller captures (or has
// asked the page to), MouseCapture stays as it is until it does.
PressUse MousePress(MouseCapture& mouse, uint16_t button);

// A release: true when it is the PC's (the mouse captured, the press not
// the capturing click's).
bool MouseReleaseForPc(MouseCapture& mouse, uint16_t button);

// Motion is the PC's while the mouse is captured.
inline bool MouseMotionForPc(const MouseCapture& mouse) { return mouse.captured; }

// The mouse captured or free; true when that changed.
bool SetMouseCaptured(MouseCapture& mouse, bool captured);

// The host takes the mouse back: free, and the PC's buttons go up (in
// their turn) and its partial mickeys are dropped. True when the mouse
// was captured.
bool ReleaseMouse(MouseCapture& mouse, InputQueue& queue);

}  // namespace host
