// Host keys to what the PC's BIOS puts into its keyboard buffer: a
// character and a scan code, for a US layout, as int 16h function 00h
// hands them out (an extended key is character 0 with its scan code).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/input/hotkeys.h"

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

// The hotkey a key press is (host/input/hotkeys.h), or Hotkey::None.
Hotkey HotkeyOf(SDL_Scancode key, const KeyModifiers& modifiers);

}  // namespace host
