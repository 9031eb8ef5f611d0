#include "host/window/x11_library.h"

#if defined(SDL_VIDEO_DRIVER_X11)

#include <dlfcn.h>

namespace host {

namespace {

template <typename F>
void Find(void* library, const char* name, F& function, bool& all) {
  function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  all = all && function != nullptr;
}

// RTLD_NOLOAD: only the copies SDL loaded. Never closed: the functions
// stay valid when SDL lets go of its own handles (SDL_Quit) and takes the
// same copies again for the next window.
X11Library Load() {
  X11Library x;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
  x.xlib = xlib != nullptr;
  x.xext = xext != nullptr;
#define X11_FUNCTION(library, result, name, parameters) Find(library, #name, x.name, x.library);
#include "host/window/x11_symbols.h"
#undef X11_FUNCTION
  x.xext = x.xext && x.xlib;
  return x;
}

}  // namespace

const X11Library& X11() {
  static const X11Library library = Load();
  return library;
}

bool X11WindowInfo(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace host

#endif
