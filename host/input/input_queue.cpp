#include "host/input/input_queue.h"

#include <algorithm>
#include <cmath>

#include "platform/emulated/machine.h"

namespace host {

namespace {

// A finite value within +-kMaxRestMickeys (a value that is not a number
// counts as none).
double Saturate(double value) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, -kMaxRestMickeys, kMaxRestMickeys);
}

}  // namespace

void AddMotion(MickeyAccumulator& accumulator, int hostDx, int hostDy) {
  accumulator.restX = Saturate(accumulator.restX + hostDx * accumulator.sensitivityX);
  accumulator.restY = Saturate(accumulator.restY + hostDy * accumulator.sensitivityY);
}

void TakeMickeys(MickeyAccumulator& accumulator, int& dx, int& dy) {
  // At most what a 16-bit motion counter (and a script move) can carry in
  // one go; the rest stays for the next retrace.
  accumulator.restX = Saturate(accumulator.restX);
  accumulator.restY = Saturate(accumulator.restY);
  const double wholeX = std::clamp(std::trunc(accumulator.restX), -32767.0, 32767.0);
  const double wholeY = std::clamp(std::trunc(accumulator.restY), -32767.0, 32767.0);
  accumulator.restX -= wholeX;
  accumulator.restY -= wholeY;
  dx = static_cast<int>(wholeX);
  dy = static_cast<int>(wholeY);
}

void ClearMotion(MickeyAccumulator& accumulator) {
  accumulator.restX = 0.0;
  accumulator.restY = 0.0;
}

// ------------------------------------------------------------ input queue

namespace {

// The buttons as they are once `event` has been handed over after what the
// mouse lane holds.
uint16_t ButtonsAfter(uint16_t buttons, const InputEvent& event) {
  const auto bit = static_cast<uint16_t>(event.button & 7);
  switch (event.kind) {
    case InputKind::kPress: return static_cast<uint16_t>(buttons | bit);
    case InputKind::kRelease: return static_cast<uint16_t>(buttons & ~bit);
    case InputKind::kReleaseAll: return 0;
    default: return buttons;
  }
}

// At the bound, only what lifts a button that is down as the lane leaves
// it goes in: never more than three events beyond the bound, since
// presses no longer do.
bool LiftsAButton(const InputQueue& queue, const InputEvent& event) {
  if (event.kind != InputKind::kRelease && event.kind != InputKind::kReleaseAll) return false;
  return ButtonsAfter(queue.queuedButtons, event) != queue.queuedButtons;
}

}  // namespace

void QueueInput(InputQueue& queue, const InputEvent& event) {
  if (event.kind == InputKind::kKey) {
    if (queue.keys.size() >= kMaxQueuedKeys) {
      ++queue.keysDropped;
      return;
    }
    queue.keys.push_back(event);
    return;
  }
  std::deque<InputEvent>& lane = queue.mouse;
  if (event.kind == InputKind::kMotion && !lane.empty() && lane.back().kind == InputKind::kMotion) {
    InputEvent& last = lane.back();
    constexpr int64_t kMost = 1 << 30;  // host units; far beyond a hand, far within an int
    last.dx = static_cast<int>(std::clamp(int64_t{last.dx} + event.dx, -kMost, kMost));
    last.dy = static_cast<int>(std::clamp(int64_t{last.dy} + event.dy, -kMost, kMost));
    return;
  }
  if (lane.size() >= kMaxQueuedMouse && !LiftsAButton(queue, event)) {
    ++queue.mouseDropped;
    return;
  }
  queue.queuedButtons = ButtonsAfter(queue.queuedButtons, event);
  lane.push_back(event);
}

std::string DropNotice(InputQueue& queue) {
  if (queue.dropSaid || (queue.keysDropped == 0 && queue.mouseDropped == 0)) return "";
  queue.dropSaid = true;
  if (queue.keysDropped != 0) {
    return "the program has not read the " + std::to_string(kMaxQueuedKeys) +
           " keys waiting: further keys are dropped until it does (said once)";
  }
  return "the program has not taken the " + std::to_string(kMaxQueuedMouse) +
         " mouse events waiting: further presses and motion are dropped until it does (said once)";
}

void QueueKey(InputQueue& queue, uint8_t character, uint8_t scanCode, bool repeat) {
  InputEvent event;
  event.kind = InputKind::kKey;
  event.character = character;
  event.scanCode = scanCode;
  event.repeat = repeat;
  QueueInput(queue, event);
}

void QueueButton(InputQueue& queue, bool down, uint16_t button) {
  InputEvent event;
  event.kind = down ? InputKind::kPress : InputKind::kRelease;
  event.button = button;
  QueueInput(queue, event);
}

void QueueMotion(InputQueue& queue, int dx, int dy) {
  InputEvent event;
  event.kind = InputKind::kMotion;
  event.dx = dx;
  event.dy = dy;
  QueueInput(queue, event);
}

void QueueReleaseAll(InputQueue& queue) {
  InputEvent event;
  event.kind = InputKind::kReleaseAll;
  QueueInput(queue, event);
}

namespace {

// The whole mickeys gathered so far, to the PC.
void DeliverMotion(InputQueue& queue, std::vector<DeliveredInput>& delivered) {
  int dx = 0, dy = 0;
  TakeMickeys(queue.mickeys, dx, dy);
  if (dx == 0 && dy == 0) return;
  machine::MoveMouse(dx, dy);
  DeliveredInput moved;
  moved.kind = InputKind::kMotion;
  moved.dx = dx;
  moved.dy = dy;
  delivered.push_back(moved);
}

// One button to the PC (a script's press or release does the same).
void DeliverButton(InputQueue& queue, uint16_t bit, bool down, std::vector<DeliveredInput>& delivered) {
  queue.buttons = static_cast<uint16_t>(down ? queue.buttons | bit : queue.buttons & ~bit);
  machine::SetMouseButtons(queue.buttons);
  DeliveredInput change;
  change.kind = down ? InputKind::kPress : InputKind::kRelease;
  change.button = bit;
  delivered.push_back(change);
}

void DeliverKeys(InputQueue& queue, std::vector<DeliveredInput>& delivered) {
  while (!queue.keys.empty()) {
    const InputEvent key = queue.keys.front();
    if (machine::PushKey(key.character, key.scanCode)) {
      DeliveredInput given;
      given.kind = InputKind::kKey;
      given.character = key.character;
      given.scanCode = key.scanCode;
      delivered.push_back(given);
    } else if (key.repeat) {
      ++queue.repeatsDropped;
    } else {
      return;  // waits for room in the buffer
    }
    queue.keys.pop_front();
  }
}

void DeliverMouse(InputQueue& queue, std::vector<DeliveredInput>& delivered) {
  uint16_t changed = 0;  // buttons changed at this retrace
  while (!queue.mouse.empty()) {
    const InputEvent event = queue.mouse.front();
    switch (event.kind) {
      case InputKind::kMotion:
        AddMotion(queue.mickeys, event.dx, event.dy);
        break;
      case InputKind::kPress:
      case InputKind::kRelease: {
        const uint16_t bit = event.button & 7;
        const bool down = event.kind == InputKind::kPress;
        if (bit == 0 || ((queue.buttons & bit) != 0) == down) break;  // no change
        if (changed & bit) {
          DeliverMotion(queue, delivered);
          return;  // the next retrace
        }
        DeliverMotion(queue, delivered);
        DeliverButton(queue, bit, down, delivered);
        changed |= bit;
        break;
      }
      case InputKind::kReleaseAll:
        if (queue.buttons & changed) {
          DeliverMotion(queue, delivered);
          return;
        }
        DeliverMotion(queue, delivered);
        for (uint16_t bit = 1; bit <= 4; bit = static_cast<uint16_t>(bit << 1)) {
          if (queue.buttons & bit) {
            DeliverButton(queue, bit, false, delivered);
            changed |= bit;
          }
        }
        ClearMotion(queue.mickeys);
        break;
      case InputKind::kKey:
        break;
    }
    queue.mouse.pop_front();
  }
  DeliverMotion(queue, delivered);
}

}  // namespace

void DeliverInput(InputQueue& queue, std::vector<DeliveredInput>& delivered) {
  DeliverKeys(queue, delivered);
  DeliverMouse(queue, delivered);
}

int64_t RetraceDeadline(RetracePacer& pacer, uint64_t retrace, int64_t nowMicros) {
  auto due = [&] {
    // Exact per retrace: 1,000,000 / 60 is not whole, so count in sixtieths.
    const auto frames = static_cast<int64_t>(retrace - pacer.originRetrace);
    return pacer.originMicros + frames * 1000000 / machine::kRetracesPerSecond;
  };
  if (!pacer.started || retrace < pacer.originRetrace || nowMicros - due() > kMaxLagMicros) {
    pacer.started = true;
    pacer.originMicros = nowMicros;
    pacer.originRetrace = retrace;
  }
  const int64_t deadline = due();
  return deadline > nowMicros ? deadline : nowMicros;
}

}  // namespace host
