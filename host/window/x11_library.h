// Xlib and libXext as SDL's X11 driver has loaded them: their functions
// are looked up in those copies, once, from one list
// (host/window/x11_symbols.h), rather than linked, so the window module
// needs no X11 library of its own and works on Wayland-only systems too.
// For the window's X11 files only: Xlib's macros (None, Status) would
// clash with names elsewhere.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace host {

// The functions of host/window/x11_symbols.h by their own names, and
// whether each library's are all there.
struct X11Library {
  bool xlib = false;  // every Xlib function was found
  bool xext = false;  // every libXext function too
#define X11_FUNCTION(library, result, name, parameters) result(*name) parameters = nullptr;
#include "host/window/x11_symbols.h"
#undef X11_FUNCTION
};

// The functions, looked up at the first call in the libraries already in
// the process (never a second copy with a state of its own), which stay
// loaded from then on. Call it only for an X11 window (X11WindowInfo):
// SDL has loaded Xlib by then.
const X11Library& X11();

// The X11 display and window of an SDL window; false for a window of
// another video driver (Wayland).
bool X11WindowInfo(SDL_Window* window, SDL_SysWMinfo& info);

}  // namespace host

#endif
