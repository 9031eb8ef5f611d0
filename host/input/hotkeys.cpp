#include "host/input/hotkeys.h"

namespace host {

namespace {

// A new hotkey gets its rows here (and its keys in HotkeyOf).
constexpr HotkeyKeys kHotkeys[] = {
    {Hotkey::ToggleFullscreen, "Alt+Enter", "fullscreen on and off"},
    {Hotkey::Screenshot, "Ctrl+F5", "screenshot of the emulated display (PNG in the capture folder)"},
    {Hotkey::VideoCapture, "Ctrl+Alt+F5",
     "begin / end a video recording (animated PNG, or --video-format's, in the capture folder)"},
    {Hotkey::VideoCapture, "Ctrl+Shift+F5",
     "the same, for X servers and Wayland desktops take Ctrl+Alt+Fn before any window sees it"},
    {Hotkey::ScaleUp, "Ctrl+Alt+plus/minus", "window scale one up / down (top row = and -)"},
    {Hotkey::ScaleUp, "Ctrl+keypad plus/minus", "the same (the X server keeps Ctrl+Alt with the keypad's keys)"},
    {Hotkey::Pause, "Pause", "pause and go on (Alt+Pause too)"},
    {Hotkey::ReleaseMouse, "Ctrl+F10", "release the mouse"},
    {Hotkey::EndProgram, "Ctrl+F9", "end the program"},
};

}  // namespace

std::span<const HotkeyKeys> HotkeyTable() { return kHotkeys; }

const char* HotkeyName(Hotkey hotkey) {
  for (const HotkeyKeys& row : kHotkeys) {
    if (row.hotkey == hotkey) return row.keys;
  }
  return "";
}

bool DoHotkey(HotkeyActions& actions, Hotkey hotkey, bool repeat) {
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
      if (actions.paused) {
        actions.paused = false;
      } else {
        actions.pauseAsked = true;
      }
      break;
    case Hotkey::None: break;
  }
  return true;
}

}  // namespace host
