/*
 * Asks the X server, over SDL's own connection, for one root window property; a window that is not
 * X11 or an incomplete Xlib lookup gives false.
 */
#include "host/window/x11.h"

#include "host/window/x11_library.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace host {

bool X11WithoutWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!X11WindowInfo(window, info)) return false;
  const X11Library& x = X11();
  if (!x.xlib) return false;
  Display* display = info.info.x11.display;
  // True creates no atom: None means no client has interned the name, so the property cannot be
  // set.
  const Atom check = x.XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // An absent property also returns Success, with type None and count 0, hence the further tests.
  const bool set = x.XGetWindowProperty(display, x.XDefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                   type == XA_WINDOW && count == 1;
  if (data) x.XFree(data);
  return !set;
#else
  (void)window;
  return false;
#endif
}

}  // namespace host
