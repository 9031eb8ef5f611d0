// The window's keyboard: host keys to the BIOS words a DOS program reads,
// and the host's own hotkeys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/scripts/script.h"
#include "host/input/keys.h"

namespace {

using host::BiosKey;
using host::Hotkey;
using host::KeyModifiers;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kNum{.numLock = true};
constexpr KeyModifiers kCaps{.capsLock = true};

struct KeyCase {
  const char* what;
  SDL_Scancode key;
  KeyModifiers modifiers;
  std::optional<BiosKey> expected;
};

const KeyCase kCases[] = {
    // tankfield's moves, fire and quit: keypad digits with Num Lock, top row.
    {"keypad 2, Num Lock", SDL_SCANCODE_KP_2, kNum, BiosKey{'2', 0x50}},
    {"keypad 4, Num Lock", SDL_SCANCODE_KP_4, kNum, BiosKey{'4', 0x4B}},
    {"keypad 5, Num Lock", SDL_SCANCODE_KP_5, kNum, BiosKey{'5', 0x4C}},
    {"keypad 6, Num Lock", SDL_SCANCODE_KP_6, kNum, BiosKey{'6', 0x4D}},
    {"keypad 8, Num Lock", SDL_SCANCODE_KP_8, kNum, BiosKey{'8', 0x48}},
    {"top-row 6", SDL_SCANCODE_6, kPlain, BiosKey{'6', 0x07}},
    {"top-row 5", SDL_SCANCODE_5, kPlain, BiosKey{'5', 0x06}},
    {"Esc", SDL_SCANCODE_ESCAPE, kPlain, BiosKey{0x1B, 0x01}},
    // Without Num Lock (or with Shift and Num Lock) the keypad is the cursor block.
    {"keypad 8, no Num Lock", SDL_SCANCODE_KP_8, kPlain, BiosKey{0, 0x48}},
    {"keypad 2, Num Lock + Shift", SDL_SCANCODE_KP_2, {.shift = true, .numLock = true},
     BiosKey{0, 0x50}},
    {"keypad 6, Shift without Num Lock", SDL_SCANCODE_KP_6, kShift, BiosKey{'6', 0x4D}},
    {"keypad 5, no Num Lock", SDL_SCANCODE_KP_5, kPlain, std::nullopt},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, kPlain, BiosKey{0x0D, 0x1C}},
    // Control keys and the extended keys.
    {"Enter", SDL_SCANCODE_RETURN, kPlain, BiosKey{0x0D, 0x1C}},
    {"Backspace", SDL_SCANCODE_BACKSPACE, kPlain, BiosKey{0x08, 0x0E}},
    {"Tab", SDL_SCANCODE_TAB, kPlain, BiosKey{0x09, 0x0F}},
    {"Shift+Tab", SDL_SCANCODE_TAB, kShift, BiosKey{0, 0x0F}},
    {"Up", SDL_SCANCODE_UP, kPlain, BiosKey{0, 0x48}},
    {"Left", SDL_SCANCODE_LEFT, kPlain, BiosKey{0, 0x4B}},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, kPlain, BiosKey{0, 0x51}},
    {"Del", SDL_SCANCODE_DELETE, kPlain, BiosKey{0, 0x53}},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, kCtrl, BiosKey{0, 0x74}},
    {"F1", SDL_SCANCODE_F1, kPlain, BiosKey{0, 0x3B}},
    {"F10", SDL_SCANCODE_F10, kPlain, BiosKey{0, 0x44}},
    {"Shift+F1", SDL_SCANCODE_F1, kShift, BiosKey{0, 0x54}},
    {"Alt+F4", SDL_SCANCODE_F4, kAlt, BiosKey{0, 0x6B}},
    {"F11", SDL_SCANCODE_F11, kPlain, BiosKey{0, 0x85}},
    {"F12", SDL_SCANCODE_F12, kPlain, BiosKey{0, 0x86}},
    // Letters: Shift and Caps Lock, Ctrl gives control characters, Alt 0.
    {"a", SDL_SCANCODE_A, kPlain, BiosKey{'a', 0x1E}},
    {"Shift+a", SDL_SCANCODE_A, kShift, BiosKey{'A', 0x1E}},
    {"Caps Lock a", SDL_SCANCODE_A, kCaps, BiosKey{'A', 0x1E}},
    {"Caps Lock Shift+a", SDL_SCANCODE_A, {.shift = true, .capsLock = true}, BiosKey{'a', 0x1E}},
    {"Caps Lock 1 stays a digit", SDL_SCANCODE_1, kCaps, BiosKey{'1', 0x02}},
    {"Ctrl+C", SDL_SCANCODE_C, kCtrl, BiosKey{0x03, 0x2E}},
    {"Alt+X", SDL_SCANCODE_X, kAlt, BiosKey{0, 0x2D}},
    {"Alt+1", SDL_SCANCODE_1, kAlt, BiosKey{0, 0x78}},
    {"Ctrl+1 gives nothing", SDL_SCANCODE_1, kCtrl, std::nullopt},
    {"Shift+/", SDL_SCANCODE_SLASH, kShift, BiosKey{'?', 0x35}},
    {"Space", SDL_SCANCODE_SPACE, kPlain, BiosKey{' ', 0x39}},
    // Modifiers alone reach the buffer as nothing.
    {"Left Shift alone", SDL_SCANCODE_LSHIFT, kShift, std::nullopt},
    {"Num Lock key", SDL_SCANCODE_NUMLOCKCLEAR, kPlain, std::nullopt},
};

TEST(WindowKeys, TranslatesAsTheBiosDoes) {
  for (const KeyCase& c : kCases) {
    EXPECT_EQ(host::TranslateKey(c.key, c.modifiers), c.expected) << c.what;
  }
}

// Every character the script format knows comes from the key (and scan
// code) a US keyboard gives it on, plain or with Shift, so that a script
// and a person at the window feed the program the same BIOS words.
TEST(WindowKeys, AgreesWithTheScriptKeysOnEveryPrintableCharacter) {
  for (int c = 0x21; c < 0x7F; ++c) {
    uint8_t character = 0, scan = 0;
    if (!host::LookUpKey(std::string(1, static_cast<char>(c)), character, scan)) continue;
    bool found = false;
    for (int key = 0; key < SDL_NUM_SCANCODES && !found; ++key) {
      for (const KeyModifiers& modifiers : {kPlain, kShift}) {
        std::optional<BiosKey> bios = host::TranslateKey(static_cast<SDL_Scancode>(key), modifiers);
        // The keypad gives some of the same characters with its own codes.
        if (bios && bios->character == c && bios->scanCode < 0x37) {
          EXPECT_EQ(bios->scanCode, scan) << "character " << static_cast<char>(c);
          found = true;
        }
      }
    }
    EXPECT_TRUE(found) << "no key gives '" << static_cast<char>(c) << "'";
  }
}

TEST(WindowKeys, HotkeysBelongToTheHost) {
  struct HotkeyCase {
    SDL_Scancode key;
    KeyModifiers modifiers;
    Hotkey expected;
  };
  const HotkeyCase cases[] = {
      {SDL_SCANCODE_RETURN, kAlt, Hotkey::ToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, kAlt, Hotkey::ToggleFullscreen},
      {SDL_SCANCODE_F5, kCtrl, Hotkey::Screenshot},
      {SDL_SCANCODE_F9, kCtrl, Hotkey::EndProgram},
      {SDL_SCANCODE_F10, kCtrl, Hotkey::ReleaseMouse},
      {SDL_SCANCODE_F10, {.ctrl = true, .numLock = true}, Hotkey::ReleaseMouse},
      {SDL_SCANCODE_RETURN, kPlain, Hotkey::None},
      {SDL_SCANCODE_F5, kPlain, Hotkey::None},
      {SDL_SCANCODE_F10, kAlt, Hotkey::None},
      {SDL_SCANCODE_F9, {.ctrl = true, .alt = true}, Hotkey::None},
      {SDL_SCANCODE_F5, {.ctrl = true, .alt = true}, Hotkey::VideoCapture},
      {SDL_SCANCODE_F5, {.shift = true, .ctrl = true}, Hotkey::VideoCapture},
      {SDL_SCANCODE_F5, kAlt, Hotkey::None},
      {SDL_SCANCODE_F5, kShift, Hotkey::None},
      // The scale as ScummVM changes it, top row and keypad.
      {SDL_SCANCODE_EQUALS, {.ctrl = true, .alt = true}, Hotkey::ScaleUp},
      {SDL_SCANCODE_KP_PLUS, {.ctrl = true, .alt = true}, Hotkey::ScaleUp},
      {SDL_SCANCODE_MINUS, {.ctrl = true, .alt = true}, Hotkey::ScaleDown},
      {SDL_SCANCODE_KP_MINUS, {.ctrl = true, .alt = true}, Hotkey::ScaleDown},
      {SDL_SCANCODE_EQUALS, kCtrl, Hotkey::None},
      {SDL_SCANCODE_MINUS, kAlt, Hotkey::None},
      {SDL_SCANCODE_KP_PLUS, kPlain, Hotkey::None},
      // The keypad's with Ctrl alone: an X server keeps Ctrl+Alt with them.
      {SDL_SCANCODE_KP_PLUS, kCtrl, Hotkey::ScaleUp},
      {SDL_SCANCODE_KP_MINUS, kCtrl, Hotkey::ScaleDown},
      {SDL_SCANCODE_KP_PLUS, {.ctrl = true, .numLock = true}, Hotkey::ScaleUp},
      {SDL_SCANCODE_KP_MINUS, {.shift = true, .ctrl = true}, Hotkey::None},
      {SDL_SCANCODE_KP_MINUS, kAlt, Hotkey::None},
      // Pause freezes the PC, with or without Alt; Ctrl+Pause is Break.
      {SDL_SCANCODE_PAUSE, kPlain, Hotkey::Pause},
      {SDL_SCANCODE_PAUSE, kAlt, Hotkey::Pause},
      {SDL_SCANCODE_PAUSE, kCtrl, Hotkey::None},
  };
  for (const HotkeyCase& c : cases) {
    EXPECT_EQ(host::HotkeyOf(c.key, c.modifiers), c.expected) << SDL_GetScancodeName(c.key);
  }
}

TEST(WindowKeys, ModifiersFromSdlState) {
  const KeyModifiers m = host::ModifiersFromSdl(KMOD_RSHIFT | KMOD_LCTRL | KMOD_NUM);
  EXPECT_TRUE(m.shift);
  EXPECT_TRUE(m.ctrl);
  EXPECT_FALSE(m.alt);
  EXPECT_FALSE(m.capsLock);
  EXPECT_TRUE(m.numLock);
  EXPECT_TRUE(host::ModifiersFromSdl(KMOD_RALT).alt);
  EXPECT_TRUE(host::ModifiersFromSdl(KMOD_CAPS).capsLock);
}

}  // namespace
