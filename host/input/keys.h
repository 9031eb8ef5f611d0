// Host keys to what the PC's BIOS puts into its keyboard buffer: a
// character and a scan code, for a US layout, as int 16h function 00h
// hands them out (an extended key is character 0 with its scan code).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace host {

struct BiosKey {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  bool operator==(const BiosKey&) const = default;
};

// Modifier state at the moment of the key press.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

KeyModifiers ModifiersFromSdl(Uint16 mod);

// The BIOS word of a key pressed with `modifiers`, or nothing for keys the
// BIOS gives no character for (modifiers alone, keypad 5 without Num Lock,
// Ctrl+1 and similar).
std::optional<BiosKey> TranslateKey(SDL_Scancode key, const KeyModifiers& modifiers);

// What a key press does on the host side, before the PC sees anything.
// (The web page knows these by number: new ones go at the end.)
enum class Hotkey {
  None,
  ToggleFullscreen,  // Alt+Enter
  Screenshot,        // Ctrl+F5
  ReleaseMouse,      // Ctrl+F10
  EndProgram,        // Ctrl+F9
  ScaleUp,           // Ctrl+Alt+plus (top row = or keypad +), Ctrl+keypad +
  ScaleDown,         // Ctrl+Alt+minus (top row or keypad), Ctrl+keypad -
  Pause,             // Pause, or Alt+Pause
  VideoCapture,      // Ctrl+Alt+F5, or Ctrl+Shift+F5
};
Hotkey HotkeyOf(SDL_Scancode key, const KeyModifiers& modifiers);

}  // namespace host
