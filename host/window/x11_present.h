// The window's own present on an X server with MIT-SHM, where no graphics
// processor draws. SDL's window surface is shared memory too, but SDL's
// update of it waits for the X server (XSync) after every frame, so each
// present would last until the server has copied the whole picture: at
// scale 2 that is 4.9 MB a frame, on the same processors. Here the frame
// goes to the server with the changed rectangles only and without waiting;
// the server's copy overlaps the program's next frame, and the program
// waits only before it writes into the shared picture again (so the
// server never reads a half-written one), normally long after the server
// has finished.
//
// Xlib and libXext are the ones SDL has loaded for its X11 driver
// (host/window/x11.h), so the window module links no X11 library and
// works where there is none (Wayland only).
#pragma once

#include <SDL.h>

namespace host {

struct X11Present;

// The own present of an SDL window, or nullptr where there is none: not an
// X11 window, a display not of this machine (a name other than ":N" or
// "unix:N"), no MIT-SHM on the server, Xlib or libXext not loaded, a
// visual without a direct pixel format, or a server that cannot attach
// our shared memory. Then the window presents through SDL's window
// surface as before.
X11Present* OpenX11Present(SDL_Window* window);

// Detaches the shared memory and frees everything; the window stays.
void CloseX11Present(X11Present* present);

// The picture to draw the next frame into: the shared image, at the
// window's size in pixels, in the window visual's format. Waits until the
// server has finished reading the previous frame out of it. `fresh` is
// true when the picture was made anew (at the start, or the window's size
// changed): its pixels are undefined, draw all of them. nullptr when a
// picture of that size cannot be made; the caller presents through SDL.
SDL_Surface* X11PresentSurface(X11Present* present, bool& fresh);

// Sends `count` rectangles of the picture to the window, and returns
// without waiting for the server.
void X11PresentRects(X11Present* present, const SDL_Rect* rects, int count);

// Waits until the server has finished reading the picture (for a caller
// that wants the server's share on its own clock; the present itself
// waits only in X11PresentSurface).
void X11PresentWait(X11Present* present);

}  // namespace host
