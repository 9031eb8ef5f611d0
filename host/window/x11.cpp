// Xlib is the one SDL has loaded already: its functions are looked up in
// it rather than linked, so the window module needs no X11 library of its
// own and works on Wayland-only systems too.
#include "host/window/x11.h"

#include <SDL_syswm.h>

#include <dlfcn.h>

namespace host {

bool X11WithoutWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return false;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                              unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using RootWindow = Window (*)(Display*);
  auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
  auto getProperty = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
  auto rootWindow = reinterpret_cast<RootWindow>(dlsym(xlib, "XDefaultRootWindow"));
  bool without = false;
  if (internAtom && getProperty && xfree && rootWindow) {
    Display* display = info.info.x11.display;
    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    without = true;
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (getProperty(display, rootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                      &count, &after, &data) == Success &&
          type == XA_WINDOW && count == 1) {
        without = false;
      }
      if (data) xfree(data);
    }
  }
  dlclose(xlib);
  return without;
#else
  (void)window;
  return false;
#endif
}

}  // namespace host
