#include "host/window_record.h"

#include <cstdio>

#include "host/script.h"

namespace host {

namespace {

// Let the script reach `retrace` before the next command.
void WaitUntil(Recording& recording, uint64_t retrace) {
  if (retrace <= recording.scriptRetrace) return;
  recording.text += "wait " + std::to_string(retrace - recording.scriptRetrace) + "\n";
  recording.scriptRetrace = retrace;
}

const char* ButtonName(uint16_t button) {
  switch (button) {
    case 1: return "left";
    case 2: return "right";
    default: return "middle";
  }
}

// Key names of the script format, tried before single characters so that
// a key is named exactly when it can be.
constexpr const char* kKeyNames[] = {
    "esc", "enter", "space", "tab", "backspace", "up", "down", "left", "right", "home", "end",
    "pgup", "pgdn", "ins", "del", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10",
    "f11", "f12"};

}  // namespace

std::optional<std::string> ScriptKeyWord(uint8_t character, uint8_t scanCode) {
  uint8_t c = 0, s = 0;
  for (const char* name : kKeyNames) {
    if (LookUpKey(name, c, s) && c == character && s == scanCode) return std::string(name);
  }
  // A printable character reaches the program as that character whatever
  // key gave it (the keypad's digits have their own scan codes); '#' would
  // start a comment.
  if (character > 0x20 && character < 0x7F && character != '#') {
    const std::string word(1, static_cast<char>(character));
    if (LookUpKey(word, c, s) && c == character) return word;
  }
  // Keys named by their character alone (the keypad's Enter is Enter).
  if (character != 0) {
    for (const char* name : kKeyNames) {
      if (LookUpKey(name, c, s) && c == character) return std::string(name);
    }
  }
  return std::nullopt;
}

void RecordKey(Recording& recording, uint64_t retrace, uint8_t character, uint8_t scanCode) {
  WaitUntil(recording, retrace);
  if (std::optional<std::string> word = ScriptKeyWord(character, scanCode)) {
    recording.text += "key " + *word + "\n";
    return;
  }
  char note[80];
  std::snprintf(note, sizeof note, "# key with character %02Xh, scan code %02Xh: no script word\n",
                character, scanCode);
  recording.text += note;
  ++recording.keysLeftOut;
}

void RecordPress(Recording& recording, uint64_t retrace, uint16_t button) {
  WaitUntil(recording, retrace);
  recording.text += std::string("press ") + ButtonName(button) + "\n";
}

void RecordRelease(Recording& recording, uint64_t retrace, uint16_t button) {
  WaitUntil(recording, retrace);
  recording.text += std::string("release ") + ButtonName(button) + "\n";
}

void RecordMove(Recording& recording, uint64_t retrace, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  WaitUntil(recording, retrace);
  recording.text += "move " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
}

void RecordShot(Recording& recording, uint64_t retrace, const std::string& file) {
  WaitUntil(recording, retrace);
  recording.text += "shot " + file + "\n";
}

void RecordEnd(Recording& recording, uint64_t retrace, const std::string& why) {
  WaitUntil(recording, retrace);
  recording.text += "# " + why + "\n";
}

}  // namespace host
