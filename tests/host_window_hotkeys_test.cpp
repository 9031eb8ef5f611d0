// The hotkeys both back-ends share (host/input/hotkeys.h): the one switch
// over them, and the keys their table names, checked against the key
// table that makes them (HotkeyOf).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/input/hotkeys.h"
#include "host/input/keys.h"

namespace {

using host::Hotkey;

// Says which actions were done, in order.
struct Actions {
  void Screenshot() { done += "shot "; }
  void ToggleVideoCapture() { done += "video "; }
  void EndProgramByHotkey() { done += "end "; }
  void ToggleFullscreen() { done += "full "; }
  void ReleaseMouseByHotkey() { done += "release "; }
  void ChangeScale(int step) { done += step > 0 ? "up " : "down "; }
  std::string done;
  host::PauseState pause;
};

TEST(WindowHotkeys, EachDoesItsActionAndRepeatsOnlyScale) {
  struct Case {
    Hotkey hotkey;
    const char* once;      // what a press does
    const char* repeated;  // what a held key's repeat does
  };
  const Case cases[] = {
      {Hotkey::ToggleFullscreen, "full ", ""}, {Hotkey::Screenshot, "shot ", ""},
      {Hotkey::ReleaseMouse, "release ", ""},  {Hotkey::EndProgram, "end ", ""},
      {Hotkey::ScaleUp, "up ", "up "},         {Hotkey::ScaleDown, "down ", "down "},
      {Hotkey::VideoCapture, "video ", ""},    {Hotkey::Pause, "", ""},
  };
  for (const Case& c : cases) {
    for (const bool repeat : {false, true}) {
      Actions actions;
      EXPECT_TRUE(host::DoHotkey(actions, actions.pause, c.hotkey, repeat));
      EXPECT_EQ(actions.done, repeat ? c.repeated : c.once) << static_cast<int>(c.hotkey) << " " << repeat;
    }
  }
  Actions actions;
  EXPECT_FALSE(host::DoHotkey(actions, actions.pause, Hotkey::None, false));  // the PC's key
  EXPECT_EQ(actions.done, "");
}

TEST(WindowHotkeys, PauseAsksAndPauseAgainGoesOn) {
  Actions actions;
  host::DoHotkey(actions, actions.pause, Hotkey::Pause, false);
  EXPECT_TRUE(actions.pause.asked);
  EXPECT_FALSE(actions.pause.paused);
  // The back-end stops the PC: paused, until Pause again.
  actions.pause.asked = false;
  actions.pause.paused = true;
  host::DoHotkey(actions, actions.pause, Hotkey::Pause, true);  // a held Pause does not end it
  EXPECT_TRUE(actions.pause.paused);
  host::DoHotkey(actions, actions.pause, Hotkey::Pause, false);
  EXPECT_FALSE(actions.pause.paused);
  EXPECT_FALSE(actions.pause.asked);
}

// "Ctrl+Alt+F5" to the key and modifiers it names, by SDL's key names
// ("Enter" is SDL's "Return").
bool ParseKeys(const std::string& keys, SDL_Scancode& key, host::KeyModifiers& modifiers) {
  std::istringstream in(keys);
  std::string part;
  key = SDL_SCANCODE_UNKNOWN;
  while (std::getline(in, part, '+')) {
    if (part == "Ctrl") {
      modifiers.ctrl = true;
    } else if (part == "Alt") {
      modifiers.alt = true;
    } else if (part == "Shift") {
      modifiers.shift = true;
    } else {
      key = SDL_GetScancodeFromName(part == "Enter" ? "Return" : part.c_str());
    }
  }
  return key != SDL_SCANCODE_UNKNOWN;
}

TEST(WindowHotkeys, TheTableNamesTheKeysThatGiveThem) {
  int checked = 0;
  for (const host::HotkeyKeys& row : host::HotkeyTable()) {
    SDL_Scancode key;
    host::KeyModifiers modifiers;
    if (!ParseKeys(row.keys, key, modifiers)) continue;  // "Ctrl+keypad plus/minus"
    EXPECT_EQ(host::HotkeyOf(key, modifiers), row.hotkey) << row.keys;
    ++checked;
  }
  EXPECT_GE(checked, 7);
  // The names the window's title and the recording use.
  EXPECT_STREQ(host::HotkeyName(Hotkey::ReleaseMouse), "Ctrl+F10");
  EXPECT_STREQ(host::HotkeyName(Hotkey::EndProgram), "Ctrl+F9");
  EXPECT_STREQ(host::HotkeyName(Hotkey::Pause), "Pause");
}

}  // namespace
