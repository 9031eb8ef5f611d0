// The mouse driver (int 33h): position within ranges, motion counters in
// mickeys, buttons, and the user event handler called at interrupt time.
#include <algorithm>
#include <vector>

#include "platform/emulated/devices.h"

namespace platform {
namespace {

struct MouseState {
  int x = 0, y = 0;
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
  int16_t countX = 0, countY = 0;     // mickeys since the last read of 0Bh
  int remainderX = 0, remainderY = 0; // eighths of a pixel not yet moved, times the ratio
  int ratioX = 8, ratioY = 16;        // mickeys per 8 pixels
  uint16_t buttons = 0;
  // Presses and releases of each button since the last 05h / 06h for it,
  // and where the last one happened.
  uint16_t presses[3] = {}, releases[3] = {};
  int16_t pressX[3] = {}, pressY[3] = {}, releaseX[3] = {}, releaseY[3] = {};
  int showCount = -1;
  uint16_t mask = 0;
  pc::FarProcedure handler = nullptr;
  bool pending = false;
  pc::Registers pendingRegs;
  bool inHandler = false;
};

MouseState mouse;

// The mouse's input reaches the driver through its interrupt (IRQ 12):
// while interrupts are off it waits, motion added up and every button
// change kept, and comes in order when they are on again.
struct HeldInput {
  bool buttons = false;  // a button state, else motion
  int dx = 0, dy = 0;
  uint16_t state = 0;
};
constexpr size_t kMaxHeldInputs = 256;
std::vector<HeldInput> held;

struct HandlerGuard {
  HandlerGuard() { mouse.inHandler = true; }
  ~HandlerGuard() { mouse.inHandler = false; }
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;
};

void Clamp() {
  mouse.x = std::clamp(mouse.x, mouse.minX, mouse.maxX);
  mouse.y = std::clamp(mouse.y, mouse.minY, mouse.maxY);
}

void Reset() {
  const bool inHandler = mouse.inHandler;  // a handler may reset the driver
  mouse = MouseState{};
  mouse.inHandler = inHandler;
  mouse.x = (mouse.minX + mouse.maxX + 1) / 2;
  mouse.y = (mouse.minY + mouse.maxY + 1) / 2;
}

// Runs the handler unless interrupts are masked or it is running already;
// then the event waits (merged with any other waiting event) until it can.
void Deliver(uint16_t condition) {
  condition &= mouse.mask;
  if (condition == 0 || mouse.handler == nullptr) return;
  const uint16_t waiting = mouse.pending ? mouse.pendingRegs.ax : 0;
  pc::Registers& regs = mouse.pendingRegs;
  regs = pc::Registers{};
  regs.ax = uint16_t(condition | waiting);
  regs.bx = mouse.buttons;
  regs.cx = uint16_t(mouse.x);
  regs.dx = uint16_t(mouse.y);
  regs.si = uint16_t(mouse.countX);
  regs.di = uint16_t(mouse.countY);
  mouse.pending = true;
  MouseDeliverPending();
}

void SetRange(int& low, int& high, uint16_t a, uint16_t b) {
  const int first = int16_t(a), second = int16_t(b);
  low = std::min(first, second);
  high = std::max(first, second);
  Clamp();
}

// Moves one axis by mickeys at `ratio` mickeys per 8 pixels.
int Pixels(int mickeys, int ratio, int& remainder) {
  remainder += mickeys * 8;
  const int pixels = remainder / ratio;
  remainder -= pixels * ratio;
  return pixels;
}

// Int 33h 05h / 06h: the count for button BX (taken, then zero) and the
// position of its last press or release.
void ButtonCount(pc::Registers& regs, uint16_t* counts, int16_t* xs, int16_t* ys) {
  const uint16_t button = regs.bx;
  regs.ax = mouse.buttons;
  if (button > 2) {
    regs.bx = regs.cx = regs.dx = 0;
    return;
  }
  regs.bx = counts[button];
  regs.cx = uint16_t(xs[button]);
  regs.dx = uint16_t(ys[button]);
  counts[button] = 0;
}

// Saturated to what one call of 16-bit motion can carry.
int Mickeys(int value) { return std::clamp(value, -32768, 32767); }

}  // namespace

void MouseDeliverPending() {
  while (mouse.pending && interruptsEnabled && !mouse.inHandler) {
    mouse.pending = false;
    if (mouse.handler == nullptr) return;
    const pc::Registers regs = mouse.pendingRegs;
    HandlerGuard guard;
    mouse.handler(regs);
  }
}

void MousePowerOn() {
  Reset();
  held.clear();
}

void MouseTakeHeldInput() {
  std::vector<HeldInput> inputs;
  inputs.swap(held);
  for (const HeldInput& input : inputs) {
    if (!interruptsEnabled) {  // a handler turned them off again
      held.push_back(input);
    } else if (input.buttons) {
      machine::SetMouseButtons(input.state);
    } else {
      machine::MoveMouse(input.dx, input.dy);
    }
  }
}

void MouseInterrupt(pc::Registers& regs) {
  switch (regs.ax) {
    case 0x00:
      Reset();
      regs.ax = 0xFFFF;
      regs.bx = 3;
      break;
    case 0x01: ++mouse.showCount; break;
    case 0x02: --mouse.showCount; break;
    case 0x03:
      regs.bx = mouse.buttons;
      regs.cx = uint16_t(mouse.x);
      regs.dx = uint16_t(mouse.y);
      break;
    case 0x04:
      mouse.x = int16_t(regs.cx);
      mouse.y = int16_t(regs.dx);
      Clamp();
      break;
    case 0x05: ButtonCount(regs, mouse.presses, mouse.pressX, mouse.pressY); break;
    case 0x06: ButtonCount(regs, mouse.releases, mouse.releaseX, mouse.releaseY); break;
    case 0x07: SetRange(mouse.minX, mouse.maxX, regs.cx, regs.dx); break;
    case 0x08: SetRange(mouse.minY, mouse.maxY, regs.cx, regs.dx); break;
    case 0x0B:
      regs.cx = uint16_t(mouse.countX);
      regs.dx = uint16_t(mouse.countY);
      mouse.countX = mouse.countY = 0;
      break;
    case 0x0C:
      mouse.mask = regs.cx;
      mouse.handler = regs.procedure;
      mouse.pending = false;
      break;
    default: break;
  }
}

}  // namespace platform

namespace machine {

void MoveMouse(int dxMickeys, int dyMickeys) {
  using platform::mouse;
  if (!platform::interruptsEnabled) {
    auto& held = platform::held;
    if (!held.empty() && !held.back().buttons) {
      held.back().dx = platform::Mickeys(held.back().dx + platform::Mickeys(dxMickeys));
      held.back().dy = platform::Mickeys(held.back().dy + platform::Mickeys(dyMickeys));
    } else if (held.size() < platform::kMaxHeldInputs) {
      held.push_back({false, dxMickeys, dyMickeys, 0});
    }
    return;
  }
  dxMickeys = platform::Mickeys(dxMickeys);
  dyMickeys = platform::Mickeys(dyMickeys);
  const int oldX = mouse.x, oldY = mouse.y;
  const int16_t oldCountX = mouse.countX, oldCountY = mouse.countY;
  mouse.countX = int16_t(mouse.countX + dxMickeys);
  mouse.countY = int16_t(mouse.countY + dyMickeys);
  mouse.x += platform::Pixels(dxMickeys, mouse.ratioX, mouse.remainderX);
  mouse.y += platform::Pixels(dyMickeys, mouse.ratioY, mouse.remainderY);
  platform::Clamp();
  if (mouse.x != oldX || mouse.y != oldY || mouse.countX != oldCountX || mouse.countY != oldCountY) {
    platform::Deliver(0x01);
  }
}

void SetMouseButtons(uint16_t buttons) {
  using platform::mouse;
  if (!platform::interruptsEnabled) {
    if (platform::held.size() < platform::kMaxHeldInputs) platform::held.push_back({true, 0, 0, buttons});
    return;
  }
  const uint16_t old = mouse.buttons;
  mouse.buttons = buttons & 7;
  // The buttons that changed, as a mask. (Comparing each button's old and
  // new bit as two bools is miscompiled by GCC 12's combine pass at -O2:
  // a press was missed, then counted at each later change while held.)
  const uint16_t changed = old ^ mouse.buttons;
  uint16_t condition = 0;
  for (int b = 0; b < 3; ++b) {
    const uint16_t bit = uint16_t(1u << b);
    if ((changed & bit) == 0) continue;
    const bool is = (mouse.buttons & bit) != 0;
    uint16_t& count = is ? mouse.presses[b] : mouse.releases[b];
    if (count < 0x7FFF) ++count;
    (is ? mouse.pressX : mouse.releaseX)[b] = int16_t(mouse.x);
    (is ? mouse.pressY : mouse.releaseY)[b] = int16_t(mouse.y);
    condition |= uint16_t((is ? 2 : 4) << (2 * b));
  }
  if (condition != 0) platform::Deliver(condition);
}

}  // namespace machine

namespace machine {

MouseDriverState MouseState() {
  using platform::mouse;
  MouseDriverState s;
  s.x = int16_t(mouse.x);
  s.y = int16_t(mouse.y);
  s.minX = int16_t(mouse.minX);
  s.maxX = int16_t(mouse.maxX);
  s.minY = int16_t(mouse.minY);
  s.maxY = int16_t(mouse.maxY);
  s.buttons = mouse.buttons;
  s.showCount = mouse.showCount;
  s.eventMask = mouse.mask;
  s.handlerInstalled = mouse.handler != nullptr;
  s.eventPending = mouse.pending;
  return s;
}

}  // namespace machine
