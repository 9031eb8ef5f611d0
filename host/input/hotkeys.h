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

// What a back-end does for the hotkeys. The page does full screen, the
// mouse's release and the scale itself, in the key's own event (the
// browser allows full screen and the pointer lock only there, and the
// scale is the page's layout): those do nothing unless a back-end says.
class HotkeyActions {
 public:
  virtual ~HotkeyActions() = default;
  virtual void Screenshot() = 0;
  virtual void ToggleVideoCapture() = 0;
  virtual void EndProgramByHotkey() = 0;  // does not return
  virtual void ToggleFullscreen() {}
  virtual void ReleaseMouseByHotkey() {}
  virtual void ChangeScale(int /*step*/) {}

  // Pause asks the back-end to stop the PC at this retrace; Pause again
  // (in the paused loop) lets it go on.
  bool paused = false;
  bool pauseAsked = false;
};

// Does `hotkey` with `actions`: true when it was one (the key is the
// host's then, not the PC's). A held key's repeats change only the
// scale; of the others they do nothing.
bool DoHotkey(HotkeyActions& actions, Hotkey hotkey, bool repeat);

}  // namespace host
