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
    {Hotkey::ScaleUp, "Ctrl+keypad plus/minus",
     "the same (the X server keeps Ctrl+Alt with the keypad's keys)"},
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

}  // namespace host
