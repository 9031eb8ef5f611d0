/*
 * Sorts mouse presses and releases between host and PC by the captured flag and the mask of
 * swallowed buttons.
 */
#include "host/input/mouse_capture.h"

namespace host {

PressUse MousePress(MouseCapture& mouse, uint16_t button) {
  if (!mouse.captured) {
    mouse.swallowed = static_cast<uint16_t>(mouse.swallowed | button);
    return PressUse::kCapture;
  }
  return button != 0 ? PressUse::kPc : PressUse::kNothing;
}

bool MouseReleaseForPc(MouseCapture& mouse, uint16_t button) {
  // The mask is tested first: by the time the capturing click is released, the captured flag may
  // already be true.
  if (mouse.swallowed & button) {
    mouse.swallowed = static_cast<uint16_t>(mouse.swallowed & ~button);
    return false;
  }
  return mouse.captured && button != 0;
}

bool SetMouseCaptured(MouseCapture& mouse, bool captured) {
  if (mouse.captured == captured) return false;
  mouse.captured = captured;
  return true;
}

bool ReleaseMouse(MouseCapture& mouse, InputQueue& queue) {
  QueueReleaseAll(queue);
  return SetMouseCaptured(mouse, false);
}

}  // namespace host
