#include "host/input/keys.h"

namespace host {

namespace {

// One key of the BIOS translation table: the words (scan code high,
// character low) it gives alone, with Shift, with Ctrl and with Alt;
// 0 where the BIOS gives nothing.
struct KeyRow {
  SDL_Scancode key;
  uint16_t normal, shift, ctrl, alt;
  bool letter;  // Caps Lock swaps normal and shift
};

constexpr uint16_t W(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}
// A letter key: lower case, upper case, control character, Alt with 0.
constexpr KeyRow Letter(SDL_Scancode key, uint8_t scan, char lower) {
  const auto c = static_cast<uint8_t>(lower);
  return {key, W(scan, c), W(scan, c - 0x20), W(scan, c - 0x60), W(scan, 0), true};
}
// F1..F10: scan 3Bh..44h alone, then 54h.., 5Eh.., 68h.. with Shift, Ctrl, Alt.
constexpr KeyRow Function(SDL_Scancode key, uint8_t n) {
  return {key, W(0x3B + n, 0), W(0x54 + n, 0), W(0x5E + n, 0), W(0x68 + n, 0), false};
}

constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0), false},
    {SDL_SCANCODE_1, W(0x02, '1'), W(0x02, '!'), 0, W(0x78, 0), false},
    {SDL_SCANCODE_2, W(0x03, '2'), W(0x03, '@'), W(0x03, 0), W(0x79, 0), false},
    {SDL_SCANCODE_3, W(0x04, '3'), W(0x04, '#'), 0, W(0x7A, 0), false},
    {SDL_SCANCODE_4, W(0x05, '4'), W(0x05, '$'), 0, W(0x7B, 0), false},
    {SDL_SCANCODE_5, W(0x06, '5'), W(0x06, '%'), 0, W(0x7C, 0), false},
    {SDL_SCANCODE_6, W(0x07, '6'), W(0x07, '^'), W(0x07, 0x1E), W(0x7D, 0), false},
    {SDL_SCANCODE_7, W(0x08, '7'), W(0x08, '&'), 0, W(0x7E, 0), false},
    {SDL_SCANCODE_8, W(0x09, '8'), W(0x09, '*'), 0, W(0x7F, 0), false},
    {SDL_SCANCODE_9, W(0x0A, '9'), W(0x0A, '('), 0, W(0x80, 0), false},
    {SDL_SCANCODE_0, W(0x0B, '0'), W(0x0B, ')'), 0, W(0x81, 0), false},
    {SDL_SCANCODE_MINUS, W(0x0C, '-'), W(0x0C, '_'), W(0x0C, 0x1F), W(0x82, 0), false},
    {SDL_SCANCODE_EQUALS, W(0x0D, '='), W(0x0D, '+'), 0, W(0x83, 0), false},
    {SDL_SCANCODE_BACKSPACE, W(0x0E, 0x08), W(0x0E, 0x08), W(0x0E, 0x7F), W(0x0E, 0), false},
    {SDL_SCANCODE_TAB, W(0x0F, 0x09), W(0x0F, 0), W(0x94, 0), W(0xA5, 0), false},
    Letter(SDL_SCANCODE_Q, 0x10, 'q'),
    Letter(SDL_SCANCODE_W, 0x11, 'w'),
    Letter(SDL_SCANCODE_E, 0x12, 'e'),
    Letter(SDL_SCANCODE_R, 0x13, 'r'),
    Letter(SDL_SCANCODE_T, 0x14, 't'),
    Letter(SDL_SCANCODE_Y, 0x15, 'y'),
    Letter(SDL_SCANCODE_U, 0x16, 'u'),
    Letter(SDL_SCANCODE_I, 0x17, 'i'),
    Letter(SDL_SCANCODE_O, 0x18, 'o'),
    Letter(SDL_SCANCODE_P, 0x19, 'p'),
    {SDL_SCANCODE_LEFTBRACKET, W(0x1A, '['), W(0x1A, '{'), W(0x1A, 0x1B), W(0x1A, 0), false},
    {SDL_SCANCODE_RIGHTBRACKET, W(0x1B, ']'), W(0x1B, '}'), W(0x1B, 0x1D), W(0x1B, 0), false},
    {SDL_SCANCODE_RETURN, W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A), W(0x1C, 0), false},
    Letter(SDL_SCANCODE_A, 0x1E, 'a'),
    Letter(SDL_SCANCODE_S, 0x1F, 's'),
    Letter(SDL_SCANCODE_D, 0x20, 'd'),
    Letter(SDL_SCANCODE_F, 0x21, 'f'),
    Letter(SDL_SCANCODE_G, 0x22, 'g'),
    Letter(SDL_SCANCODE_H, 0x23, 'h'),
    Letter(SDL_SCANCODE_J, 0x24, 'j'),
    Letter(SDL_SCANCODE_K, 0x25, 'k'),
    Letter(SDL_SCANCODE_L, 0x26, 'l'),
    {SDL_SCANCODE_SEMICOLON, W(0x27, ';'), W(0x27, ':'), 0, W(0x27, 0), false},
    {SDL_SCANCODE_APOSTROPHE, W(0x28, '\''), W(0x28, '"'), 0, W(0x28, 0), false},
    {SDL_SCANCODE_GRAVE, W(0x29, '`'), W(0x29, '~'), 0, W(0x29, 0), false},
    {SDL_SCANCODE_BACKSLASH, W(0x2B, '\\'), W(0x2B, '|'), W(0x2B, 0x1C), W(0x2B, 0), false},
    Letter(SDL_SCANCODE_Z, 0x2C, 'z'),
    Letter(SDL_SCANCODE_X, 0x2D, 'x'),
    Letter(SDL_SCANCODE_C, 0x2E, 'c'),
    Letter(SDL_SCANCODE_V, 0x2F, 'v'),
    Letter(SDL_SCANCODE_B, 0x30, 'b'),
    Letter(SDL_SCANCODE_N, 0x31, 'n'),
    Letter(SDL_SCANCODE_M, 0x32, 'm'),
    {SDL_SCANCODE_COMMA, W(0x33, ','), W(0x33, '<'), 0, W(0x33, 0), false},
    {SDL_SCANCODE_PERIOD, W(0x34, '.'), W(0x34, '>'), 0, W(0x34, 0), false},
    {SDL_SCANCODE_SLASH, W(0x35, '/'), W(0x35, '?'), 0, W(0x35, 0), false},
    {SDL_SCANCODE_SPACE, W(0x39, ' '), W(0x39, ' '), W(0x39, ' '), W(0x39, ' '), false},
    Function(SDL_SCANCODE_F1, 0),
    Function(SDL_SCANCODE_F2, 1),
    Function(SDL_SCANCODE_F3, 2),
    Function(SDL_SCANCODE_F4, 3),
    Function(SDL_SCANCODE_F5, 4),
    Function(SDL_SCANCODE_F6, 5),
    Function(SDL_SCANCODE_F7, 6),
    Function(SDL_SCANCODE_F8, 7),
    Function(SDL_SCANCODE_F9, 8),
    Function(SDL_SCANCODE_F10, 9),
    {SDL_SCANCODE_F11, W(0x85, 0), W(0x87, 0), W(0x89, 0), W(0x8B, 0), false},
    {SDL_SCANCODE_F12, W(0x86, 0), W(0x88, 0), W(0x8A, 0), W(0x8C, 0), false},
    // The grey cursor block: extended keys, the same with or without Shift.
    {SDL_SCANCODE_HOME, W(0x47, 0), W(0x47, 0), W(0x77, 0), W(0x97, 0), false},
    {SDL_SCANCODE_UP, W(0x48, 0), W(0x48, 0), W(0x8D, 0), W(0x98, 0), false},
    {SDL_SCANCODE_PAGEUP, W(0x49, 0), W(0x49, 0), W(0x84, 0), W(0x99, 0), false},
    {SDL_SCANCODE_LEFT, W(0x4B, 0), W(0x4B, 0), W(0x73, 0), W(0x9B, 0), false},
    {SDL_SCANCODE_RIGHT, W(0x4D, 0), W(0x4D, 0), W(0x74, 0), W(0x9D, 0), false},
    {SDL_SCANCODE_END, W(0x4F, 0), W(0x4F, 0), W(0x75, 0), W(0x9F, 0), false},
    {SDL_SCANCODE_DOWN, W(0x50, 0), W(0x50, 0), W(0x91, 0), W(0xA0, 0), false},
    {SDL_SCANCODE_PAGEDOWN, W(0x51, 0), W(0x51, 0), W(0x76, 0), W(0xA1, 0), false},
    {SDL_SCANCODE_INSERT, W(0x52, 0), W(0x52, 0), W(0x92, 0), W(0xA2, 0), false},
    {SDL_SCANCODE_DELETE, W(0x53, 0), W(0x53, 0), W(0x93, 0), W(0xA3, 0), false},
    // Keypad keys that do not depend on Num Lock.
    {SDL_SCANCODE_KP_DIVIDE, W(0x35, '/'), W(0x35, '/'), W(0x95, 0), W(0xA4, 0), false},
    {SDL_SCANCODE_KP_MULTIPLY, W(0x37, '*'), W(0x37, '*'), W(0x96, 0), W(0x37, 0), false},
    {SDL_SCANCODE_KP_MINUS, W(0x4A, '-'), W(0x4A, '-'), W(0x8E, 0), W(0x4A, 0), false},
    {SDL_SCANCODE_KP_PLUS, W(0x4E, '+'), W(0x4E, '+'), W(0x90, 0), W(0x4E, 0), false},
    {SDL_SCANCODE_KP_ENTER, W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A), W(0xA6, 0), false},
};

// The keypad's digit keys: the character with Num Lock, the cursor key
// (the same word as the grey block) without it, the Ctrl word.
struct KeypadRow {
  SDL_Scancode key;
  uint8_t scan;
  char digit;
  uint16_t cursor, ctrl;
};

constexpr KeypadRow kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7', W(0x47, 0), W(0x77, 0)},
    {SDL_SCANCODE_KP_8, 0x48, '8', W(0x48, 0), W(0x8D, 0)},
    {SDL_SCANCODE_KP_9, 0x49, '9', W(0x49, 0), W(0x84, 0)},
    {SDL_SCANCODE_KP_4, 0x4B, '4', W(0x4B, 0), W(0x73, 0)},
    {SDL_SCANCODE_KP_5, 0x4C, '5', 0, W(0x8F, 0)},
    {SDL_SCANCODE_KP_6, 0x4D, '6', W(0x4D, 0), W(0x74, 0)},
    {SDL_SCANCODE_KP_1, 0x4F, '1', W(0x4F, 0), W(0x75, 0)},
    {SDL_SCANCODE_KP_2, 0x50, '2', W(0x50, 0), W(0x91, 0)},
    {SDL_SCANCODE_KP_3, 0x51, '3', W(0x51, 0), W(0x76, 0)},
    {SDL_SCANCODE_KP_0, 0x52, '0', W(0x52, 0), W(0x92, 0)},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', W(0x53, 0), W(0x93, 0)},
};

std::optional<BiosKey> FromWord(uint16_t word) {
  if (word == 0) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

}  // namespace

KeyModifiers ModifiersFromSdl(Uint16 mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
}

std::optional<BiosKey> TranslateKey(SDL_Scancode key, const KeyModifiers& modifiers) {
  for (const KeypadRow& row : kKeypad) {
    if (row.key != key) continue;
    if (modifiers.alt) return std::nullopt;  // Alt+digits builds a code: not offered
    if (modifiers.ctrl) return FromWord(row.ctrl);
    // Shift inverts Num Lock on the keypad, as on the real keyboard.
    if (modifiers.numLock != modifiers.shift) {
      return BiosKey{static_cast<uint8_t>(row.digit), row.scan};
    }
    return FromWord(row.cursor);
  }
  for (const KeyRow& row : kKeys) {
    if (row.key != key) continue;
    if (modifiers.alt) return FromWord(row.alt);
    if (modifiers.ctrl) return FromWord(row.ctrl);
    const bool shifted = row.letter ? modifiers.shift != modifiers.capsLock : modifiers.shift;
    return FromWord(shifted ? row.shift : row.normal);
  }
  return std::nullopt;
}

Hotkey HotkeyOf(SDL_Scancode key, const KeyModifiers& modifiers) {
  // The PC keyboard's Pause key never reaches a program through the BIOS
  // buffer; with or without Alt it freezes the PC.
  if (key == SDL_SCANCODE_PAUSE && !modifiers.ctrl) return Hotkey::Pause;
  // The integer scale as ScummVM changes it: Ctrl+Alt with plus or minus.
  // With the keypad's plus and minus Ctrl alone does it too: an X server
  // takes Ctrl+Alt with them for itself (XF86Next_VMode, XF86Prev_VMode),
  // so those never reach a window there.
  if (modifiers.ctrl && modifiers.alt) {
    switch (key) {
      case SDL_SCANCODE_EQUALS:
      case SDL_SCANCODE_KP_PLUS: return Hotkey::ScaleUp;
      case SDL_SCANCODE_MINUS:
      case SDL_SCANCODE_KP_MINUS: return Hotkey::ScaleDown;
      default: break;
    }
  }
  if (modifiers.ctrl && !modifiers.shift) {
    if (key == SDL_SCANCODE_KP_PLUS) return Hotkey::ScaleUp;
    if (key == SDL_SCANCODE_KP_MINUS) return Hotkey::ScaleDown;
  }
  if (modifiers.alt && !modifiers.ctrl &&
      (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)) {
    return Hotkey::ToggleFullscreen;
  }
  // Ctrl+Alt+F5 as in the emulators people know; X servers and Wayland
  // desktops take Ctrl+Alt+Fn before any window sees it, so Ctrl+Shift+F5 too.
  if (modifiers.ctrl && (modifiers.alt || modifiers.shift) && key == SDL_SCANCODE_F5) {
    return Hotkey::VideoCapture;
  }
  if (modifiers.ctrl && !modifiers.alt) {
    switch (key) {
      case SDL_SCANCODE_F5: return Hotkey::Screenshot;
      case SDL_SCANCODE_F9: return Hotkey::EndProgram;
      case SDL_SCANCODE_F10: return Hotkey::ReleaseMouse;
      default: break;
    }
  }
  return Hotkey::None;
}

}  // namespace host
