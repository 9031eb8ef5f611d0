// The functions of Xlib and libXext the window uses, one line each:
// X11_FUNCTION(library, return type, name, parameters). Included twice,
// by host/window/x11_library.h for the table's members and by
// x11_library.cpp to look them up. A new function gets its line here and
// nowhere else.

// Xlib: the window manager's check (host/window/x11.cpp) and the present.
X11_FUNCTION(xlib, Atom, XInternAtom, (Display*, const char*, Bool))
X11_FUNCTION(xlib, int, XGetWindowProperty,
             (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
              unsigned char**))
X11_FUNCTION(xlib, int, XFree, (void*))
X11_FUNCTION(xlib, Window, XDefaultRootWindow, (Display*))
X11_FUNCTION(xlib, char*, XDisplayString, (Display*))
X11_FUNCTION(xlib, Status, XGetWindowAttributes, (Display*, Window, XWindowAttributes*))
X11_FUNCTION(xlib, GC, XCreateGC, (Display*, Drawable, unsigned long, XGCValues*))
X11_FUNCTION(xlib, int, XFreeGC, (Display*, GC))
X11_FUNCTION(xlib, int, XSync, (Display*, Bool))
X11_FUNCTION(xlib, int, XFlush, (Display*))
X11_FUNCTION(xlib, Bool, XCheckIfEvent, (Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer))
X11_FUNCTION(xlib, XErrorHandler, XSetErrorHandler, (XErrorHandler))
X11_FUNCTION(xlib, unsigned long, XNextRequest, (Display*))
X11_FUNCTION(xlib, unsigned long, XLastKnownRequestProcessed, (Display*))

// libXext's MIT-SHM: the present's shared picture.
X11_FUNCTION(xext, Bool, XShmQueryExtension, (Display*))
X11_FUNCTION(xext, int, XShmGetEventBase, (Display*))
X11_FUNCTION(xext, XImage*, XShmCreateImage,
             (Display*, Visual*, unsigned int, int, char*, XShmSegmentInfo*, unsigned int, unsigned int))
X11_FUNCTION(xext, Bool, XShmAttach, (Display*, XShmSegmentInfo*))
X11_FUNCTION(xext, Bool, XShmDetach, (Display*, XShmSegmentInfo*))
X11_FUNCTION(xext, Bool, XShmPutImage,
             (Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool))
