// What the window back-end needs to know of an X server beyond what SDL
// tells: whether a window manager runs there (full screen on a bare X
// server is the window's own business, SDL's request goes unanswered).
#pragma once

#include <SDL.h>

namespace host {

// True on X11 without a window manager (none has set the root window's
// _NET_SUPPORTING_WM_CHECK); false with one, and on other video drivers.
bool X11WithoutWindowManager(SDL_Window* window);

}  // namespace host
