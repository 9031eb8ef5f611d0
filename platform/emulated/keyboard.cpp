// The BIOS keyboard buffer: 15 keys of (character, scan code).
#include "platform/emulated/devices.h"

namespace platform {
namespace {

constexpr int kBufferKeys = 15;

struct Key {
  uint8_t character, scanCode;
};

Key buffer[kBufferKeys];
int head = 0, count = 0;
bool scanCodeWaiting = false;  // the second half of an extended key
uint8_t waitingScanCode = 0;
bool programWaits = false;  // inside int 16h 00h with the buffer empty

}  // namespace

void KeyboardPowerOn() {
  head = count = 0;
  scanCodeWaiting = false;
  waitingScanCode = 0;
  programWaits = false;
}

}  // namespace platform

namespace machine {

bool PushKey(uint8_t character, uint8_t scanCode) {
  using namespace platform;
  if (count == kBufferKeys) return false;
  buffer[(head + count) % kBufferKeys] = {character, scanCode};
  ++count;
  return true;
}

bool WaitingForKey() { return platform::programWaits; }

}  // namespace machine

namespace pc {

bool KeyPressed() {
  using namespace platform;
  Tick();
  const bool waiting = count > 0 || scanCodeWaiting;
  PollRecord record;
  record.kind = PollRecord::kKeyboard;
  record.out[0] = waiting;
  Polled(record);
  return waiting;
}

uint8_t ReadKey() {
  using namespace platform;
  Tick();
  if (scanCodeWaiting) {
    scanCodeWaiting = false;
    return waitingScanCode;
  }
  // Waiting costs virtual time like polling, so retraces (and the host's
  // input) keep coming; only a retrace hook brings a key, so the wait
  // goes from one frame start to the next at once.
  programWaits = true;
  while (count == 0) WaitForFrame();
  programWaits = false;
  const Key key = buffer[head];
  head = (head + 1) % kBufferKeys;
  --count;
  if (key.character == 0) {
    scanCodeWaiting = true;
    waitingScanCode = key.scanCode;
  }
  return key.character;
}

}  // namespace pc
