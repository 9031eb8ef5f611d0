// The input a person gives in the window, written as an input script
// (host/script.h) that a headless run with the same seed replays to the
// same frames: every key, button change and whole-mickey motion is written
// at the retrace at which the window handed it to the PC, in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct Recording {
  std::string text;          // the script so far
  uint64_t scriptRetrace = 1;  // the retrace the script has reached (commands before any wait run at 1)
  uint32_t keysLeftOut = 0;  // keys the script format cannot name
};

// The script word of a key (a character or a key name), or nothing when
// the script format has no word for it.
std::optional<std::string> ScriptKeyWord(uint8_t character, uint8_t scanCode);

void RecordKey(Recording& recording, uint64_t retrace, uint8_t character, uint8_t scanCode);
// `button` is the button's bit (1 left, 2 right, 4 middle).
void RecordPress(Recording& recording, uint64_t retrace, uint16_t button);
void RecordRelease(Recording& recording, uint64_t retrace, uint16_t button);
void RecordMove(Recording& recording, uint64_t retrace, int dx, int dy);
void RecordShot(Recording& recording, uint64_t retrace, const std::string& file);
// The end of the play: wait up to `retrace` and say why it ended.
void RecordEnd(Recording& recording, uint64_t retrace, const std::string& why);

}  // namespace host
