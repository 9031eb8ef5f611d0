// The host's hotkeys: what each does, the keys that give it as users read
// them (the --help's table, the window's title and the recording), and
// the one switch over them that both back-ends call. Which key press is
// which hotkey is the key table's (host/input/keys.h, HotkeyOf).
#pragma once

#include <span>

namespace host {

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

// One way to give a hotkey: its keys as users type and read them, and
// what it does. A hotkey's first row names it.
struct HotkeyKeys {
  Hotkey hotkey;
  const char* keys;    // "Ctrl+F10"
  const char* effect;  // "release the mouse"
};

// Every row, in the order --help lists them.
std::span<const HotkeyKeys> HotkeyTable();

// The keys that name `hotkey` ("Ctrl+F9"); "" for None.
const char* HotkeyName(Hotkey hotkey);

// Pause asks the back-end to stop the PC at this retrace; Pause again
// (in the paused loop) lets it go on.
struct PauseState {
  bool paused = false;
  bool asked = false;
};

// Does `hotkey`: true when it was one (the key is the host's then, not
// the PC's). A held key's repeats change only the scale; of the others
// they do nothing. `actions` is the back-end, with Screenshot(),
// ToggleVideoCapture(), EndProgramByHotkey() (which does not return),
// ToggleFullscreen(), ReleaseMouseByHotkey() and ChangeScale(step),
// called by name: no table of virtual functions, and no base class,
// whose type information alone costs the web build 1.3 KB.
template <typename Actions>
bool DoHotkey(Actions& actions, PauseState& pause, Hotkey hotkey, bool repeat) {
  if (hotkey == Hotkey::None) return false;
  if (repeat && hotkey != Hotkey::ScaleUp && hotkey != Hotkey::ScaleDown) return true;
  switch (hotkey) {
    case Hotkey::ToggleFullscreen: actions.ToggleFullscreen(); break;
    case Hotkey::Screenshot: actions.Screenshot(); break;
    case Hotkey::ReleaseMouse: actions.ReleaseMouseByHotkey(); break;
    case Hotkey::EndProgram: actions.EndProgramByHotkey(); break;
    case Hotkey::ScaleUp: actions.ChangeScale(+1); break;
    case Hotkey::ScaleDown: actions.ChangeScale(-1); break;
    case Hotkey::VideoCapture: actions.ToggleVideoCapture(); break;
    case Hotkey::Pause:
      if (pause.paused) {
        pause.paused = false;
      } else {
        pause.asked = true;
      }
      break;
    case Hotkey::None: break;
  }
  return true;
}

}  // namespace host
