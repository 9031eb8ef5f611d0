#include "host/window/x11_present.h"

#include <cstring>

#include "host/window/x11_library.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>  // XDestroyImage: the image's own function
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// A display of this machine (":0", "unix:0"). Over the network (ssh's
// "localhost:10.0") a segment of the same number on the server's machine
// could be attached instead of ours, without an error.
bool LocalDisplay(const char* name) {
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// Set by the error handler while the server attaches a segment.
bool attachRefused = false;

int RefuseAttach(Display*, XErrorEvent*) {
  attachRefused = true;
  return 0;
}

}  // namespace

struct X11Present {
  const X11Library* x = nullptr;
  SDL_Window* sdlWindow = nullptr;
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int completion = 0;  // the event type of a finished put
  // The shared picture (none: image null) and the surface drawn into it.
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  // The request number of the last put whose end has not been seen yet.
  bool pending = false;
  unsigned long lastPut = 0;
};

namespace {

void FreeImage(X11Present& p) {
  if (p.surface) SDL_FreeSurface(p.surface);
  p.surface = nullptr;
  if (p.image) {
    // The server keeps its own mapping until it handles the detach, after
    // any put still queued: nothing here waits for it.
    p.x->XShmDetach(p.display, &p.shm);
    shmdt(p.shm.shmaddr);
    p.image->data = nullptr;  // shared memory, not the image's to free
    XDestroyImage(p.image);
  }
  p.image = nullptr;
  p.shm = XShmSegmentInfo{};
  p.pending = false;
}

// A shared picture of w x h pixels in the window's visual, attached by the
// server, with a surface over it; false (and nothing made) otherwise.
bool MakeImage(X11Present& p, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  XImage* image = p.x->XShmCreateImage(p.display, p.visual, static_cast<unsigned>(p.depth), ZPixmap, nullptr,
                                     &p.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image) return false;
  // The pixels as SDL knows them; the server's byte order is ours (it
  // shares our memory, so it runs on this machine).
  const Uint32 format =
      SDL_MasksToPixelFormatEnum(image->bits_per_pixel, static_cast<Uint32>(p.visual->red_mask),
                                 static_cast<Uint32>(p.visual->green_mask), static_cast<Uint32>(p.visual->blue_mask), 0);
  const bool ours = image->byte_order == (SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst);
  if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(format) < 2 || !ours) {
    XDestroyImage(image);
    p.shm = XShmSegmentInfo{};
    return false;
  }
  // Only this user's processes (the X server runs as one, or as root).
  p.shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
  void* memory = p.shm.shmid >= 0 ? shmat(p.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (p.shm.shmid >= 0) shmctl(p.shm.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    p.shm = XShmSegmentInfo{};
    return false;
  }
  p.shm.shmaddr = image->data = static_cast<char*>(memory);
  p.shm.readOnly = True;
  // A server that cannot reach this memory (in another namespace of
  // shared memory, a container's) answers the attach with an error, which
  // comes some time later: sync before to have only this error, and after
  // to have it.
  p.x->XSync(p.display, False);
  attachRefused = false;
  const XErrorHandler previous = p.x->XSetErrorHandler(RefuseAttach);
  const bool attached = p.x->XShmAttach(p.display, &p.shm) && (p.x->XSync(p.display, False), !attachRefused);
  p.x->XSetErrorHandler(previous);
  // Removed when both sides have let go, even when the process ends
  // without closing (Xlib's exit on a lost server).
  shmctl(p.shm.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(memory);
    image->data = nullptr;
    XDestroyImage(image);
    p.shm = XShmSegmentInfo{};
    return false;
  }
  p.image = image;
  p.surface =
      SDL_CreateRGBSurfaceWithFormatFrom(memory, w, h, image->bits_per_pixel, image->bytes_per_line, format);
  if (!p.surface) {
    FreeImage(p);
    return false;
  }
  return true;
}

}  // namespace

X11Present* OpenX11Present(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11WindowInfo(window, info) || !X11().xext) return nullptr;
  X11Present* p = new X11Present;
  p->x = &X11();
  p->sdlWindow = window;
  p->display = info.info.x11.display;
  p->window = info.info.x11.window;
  // Pixels of red, green and blue fields: TrueColor, or DirectColor (the
  // default 24-bit visual of Xvfb), which SDL's surface takes alike.
  XWindowAttributes attributes;
  if (!LocalDisplay(p->x->XDisplayString(p->display)) || !p->x->XShmQueryExtension(p->display) ||
      !p->x->XGetWindowAttributes(p->display, p->window, &attributes) ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
    delete p;
    return nullptr;
  }
  p->visual = attributes.visual;
  p->depth = attributes.depth;
  p->gc = p->x->XCreateGC(p->display, p->window, 0, nullptr);
  p->completion = p->x->XShmGetEventBase(p->display) + ShmCompletion;
  // The first picture now, so that any reason not to present this way
  // shows before the first frame.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  if (!p->gc || !MakeImage(*p, w, h)) {
    CloseX11Present(p);
    return nullptr;
  }
  return p;
}

void CloseX11Present(X11Present* p) {
  if (!p) return;
  FreeImage(*p);
  if (p->gc) p->x->XFreeGC(p->display, p->gc);
  p->x->XFlush(p->display);
  delete p;
}

SDL_Surface* X11PresentSurface(X11Present* p, bool& fresh) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(p->sdlWindow, &w, &h);
  fresh = !p->surface || p->surface->w != w || p->surface->h != h;
  if (fresh) {
    FreeImage(*p);
    if (!MakeImage(*p, w, h)) return nullptr;
    return p->surface;
  }
  X11PresentWait(p);
  return p->surface;
}

void X11PresentRects(X11Present* p, const SDL_Rect* rects, int count) {
  if (!p->surface) return;
  const SDL_Rect all{0, 0, p->surface->w, p->surface->h};
  SDL_Rect r;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    if (SDL_IntersectRect(&rects[i], &all, &r)) last = i;
  }
  if (last < 0) return;
  // The server answers the last put with a completion event once it has
  // read the picture. Xlib notes the request number of every event and
  // reply it reads, whoever reads it (SDL's event loop, normally), so that
  // number reaching this put's says the server is done: the event itself
  // can go to SDL, which passes over it.
  for (int i = 0; i <= last; ++i) {
    if (!SDL_IntersectRect(&rects[i], &all, &r)) continue;
    p->x->XShmPutImage(p->display, p->window, p->gc, p->image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), i == last ? True : False);
  }
  p->lastPut = p->x->XNextRequest(p->display) - 1;
  p->pending = true;
  p->x->XFlush(p->display);
}

namespace {

// A completion event of one of our puts.
Bool OurCompletion(Display*, XEvent* event, XPointer arg) {
  const X11Present* p = reinterpret_cast<const X11Present*>(arg);
  return event->type == p->completion && reinterpret_cast<XShmCompletionEvent*>(event)->drawable == p->window;
}

}  // namespace

void X11PresentWait(X11Present* p) {
  if (!p->pending) return;
  // Request numbers count up from the connection's start; the difference
  // stays right across a wrap of a 32-bit unsigned long.
  auto done = [p] { return static_cast<long>(p->x->XLastKnownRequestProcessed(p->display) - p->lastPut) >= 0; };
  // A frame later the event has come: read by SDL already, or waiting in
  // the connection. XCheckIfEvent reads what has arrived without blocking
  // (XPending would not while other events are queued) and takes our
  // completion events out of the queue.
  XEvent event;
  while (!done() && p->x->XCheckIfEvent(p->display, &event, OurCompletion, reinterpret_cast<XPointer>(p))) {
  }
  // The server is still at it: a round trip waits for it. (A lost server
  // ends the process inside Xlib, as any other Xlib call would.)
  if (!done()) p->x->XSync(p->display, False);
  p->pending = false;
}

#else  // no X11 in this SDL

X11Present* OpenX11Present(SDL_Window*) { return nullptr; }
void CloseX11Present(X11Present*) {}
SDL_Surface* X11PresentSurface(X11Present*, bool& fresh) {
  fresh = false;
  return nullptr;
}
void X11PresentRects(X11Present*, const SDL_Rect*, int) {}
void X11PresentWait(X11Present*) {}

#endif

}  // namespace host
