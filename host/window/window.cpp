// The SDL2 window back-end. Everything happens at the start of a vertical
// retrace of the PC, on the main thread: sleep until the wall-clock time of
// The SDL2 window back-end. Everything happens at the start of a vertical
// retrace of the PC, on the main thread: sleep until the wall-clock time of
// that retrace, present what the adapter scans out, then queue the host's
// events and hand the PC what of them may reach it now (host/input/input_queue.h),
// so that input reaches the PC at retrace boundaries exactly as a script's
// does, and no click is too short for a program that polls.
//
// Built into the window module (libtankfield-window.so, host/backend.h);
// the tests link it directly.
#include "host/window/window.h"

#include <SDL.h>

#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/backend.h"
#include "host/ending_signals.h"
#include "host/outputs/file_write.h"
#include "host/frame_change.h"
#include "host/host.h"
#include "host/scripts/options.h"
#include "host/outputs/png.h"
#include "host/scripts/script_runner.h"
#include "host/outputs/video_capture.h"
#include "host/window/frame.h"
#include "host/input/input_queue.h"
#include "host/input/keys.h"
#include "host/input/mouse_capture.h"
#include "host/outputs/input_recording.h"
#include "host/window/x11.h"
#include "host/window/x11_present.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

WindowEventSource eventSource = nullptr;

// How long a note (a screenshot's file) stays in the title.
constexpr int64_t kNoteMicros = 4000000;

int64_t WallMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// ------------------------------------------------------------- signals

// An ending signal (host/ending_signals.h) ends a window run at the next
// retrace, as the program's end does; SDL's own handlers would turn
// SIGINT and SIGTERM into a closed window and exit code 0.

// Sleep until `deadline`; false when a stop signal came first.
bool SleepUntilMicros(int64_t deadline) {
  timespec until{};
  until.tv_sec = deadline / 1000000;
  until.tv_nsec = (deadline % 1000000) * 1000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    if (EndingSignal()) return false;
  }
  return EndingSignal() == 0;
}

// ------------------------------------------------------------- display

// Whether any display could be there before SDL is asked: without one,
// SDL's start (Wayland's library in particular) prints its own complaints
// before ours. With only an X display named, SDL is told to take X11.
bool DisplayNamed(std::string& error) {
  if (SDL_getenv("SDL_VIDEODRIVER")) return true;  // the user's choice
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  bool waylandThere = false;
  if (wayland && *wayland == '/') {
    waylandThere = access(wayland, F_OK) == 0;
  } else if (runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/" + (wayland && *wayland ? wayland : "wayland-0");
    waylandThere = access(socket.c_str(), F_OK) == 0;
  }
  const bool x11There = x11 && *x11;
  if (!x11There && !waylandThere) {
    error = "no display (neither DISPLAY nor WAYLAND_DISPLAY names one)";
    return false;
  }
  if (!waylandThere) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  return true;
}

// A graphics processor's device node: without one a GL driver can only
// draw in software.
bool GraphicsDevicePresent() {
  for (const char* folder : {"/dev/dri"}) {
    if (DIR* dir = opendir(folder)) {
      bool found = false;
      while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0) {
          found = true;
        }
      }
      closedir(dir);
      if (found) return true;
    }
  }
  return access("/dev/nvidia0", F_OK) == 0;
}

// The renderer draws through OpenGL that a processor, not a graphics
// processor, rasterises (Mesa's llvmpipe and softpipe, swrast).
bool SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* software : {"llvmpipe", "softpipe", "software", "swrast", "swr "}) {
    if (lower.find(software) != std::string::npos) return true;
  }
  return false;
}

// Xlib converts window titles through the C library's character type
// locale, which is "C" until someone sets it: take the user's, or C.UTF-8
// when theirs is not UTF-8; failing both the titles stay in ASCII.
bool UseUtf8Titles() {
  auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
  if (setlocale(LC_CTYPE, "") && utf8()) return true;
  return setlocale(LC_CTYPE, "C.UTF-8") && utf8();
}

uint16_t ButtonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

class WindowBackend : public Backend {
 public:
  WindowBackend(const Options& options, std::string program)
      : options_(options), program_(std::move(program)) {
    input_.mickeys.sensitivityX = options.sensitivityX;
    input_.mickeys.sensitivityY = options.sensitivityY;
    scale_ = static_cast<int>(options.scale);
  }

  ~WindowBackend() override { Close(); }

  bool Open(std::string& error) {
    if (!DisplayNamed(error)) return false;
    utf8Titles_ = UseUtf8Titles();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A window among others: let the desktop's compositor go on working.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Signals are ours (above), not a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("no display (") + SDL_GetError() + ")";
      return false;
    }
    initialised_ = true;
    // SDL falls back on drivers that show nothing; only take them when
    // asked for by name (tests do).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !(asked && driver == asked)) {
      error = "no display (neither X11 nor Wayland could be reached)";
      return false;
    }
    // On X11 the window surface goes to the X server as it is (shared
    // memory), not through an OpenGL texture. (Wayland has no surface of
    // its own: SDL makes one of a texture there.)
    if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    display_ = machine::Display();
    source_ = ChooseFrameSource(display_, machine::VideoMemory().size());
    if (!CreateWindow(error)) return false;
    // Keys come as key events only; no input method in the way.
    SDL_StopTextInput();
    SetUpDisplay();
    if (options_.fullscreen) SetFullscreen(true);
    UpdateTitle();
    return true;
  }

  void Retrace() override {
    const uint64_t retrace = PlayerRetraces();
    retrace_ = retrace;
    if (EndingSignal()) StopBySignal(retrace);
    const int64_t deadline = RetraceDeadline(pacer_, retrace, WallMicros());
    if (!SleepUntilMicros(deadline)) StopBySignal(retrace);
    // Far behind the wall clock (a long drawing burst): skip presenting
    // and let the program catch up; the pacer resynchronises in time.
    const bool late = WallMicros() - deadline > int64_t{machine::kMicrosPerFrame};
    if (!late) Present();
    if (eventSource) eventSource(retrace);
    HandleEvents(retrace);
    if (pause_.asked) Paused(retrace);
    if (noteUntil_ != 0 && WallMicros() >= noteUntil_) {
      noteUntil_ = 0;
      note_.clear();
    }
    UpdateTitle();  // a note's end, or a recording's state
  }

  bool RealTime() const override { return true; }

  // The recording's last lines; the host renames it into place after this.
  void Finish() override {
    if (RecordFileOpen() && !recordWritten_) {
      recordWritten_ = true;
      if (!endNoted_) RecordEnd(recording_, PlayerRetraces(), "the program ended");
      WriteRecording(PlayerRetraces());
      if (recording_.keysLeftOut != 0) {
        std::fprintf(stderr, "%s: %u key(s) have no script word and are left out of %s\n",
                     program_.c_str(), recording_.keysLeftOut, EchoName(options_.recordFile).c_str());
      }
    }
    Close();
  }

 private:
  // ------------------------------------------------------------- window

  // The window, and how it is drawn: through SDL's renderer where a
  // graphics processor does the work (or where SDL_RENDER_DRIVER names
  // one), else into a surface with our own whole-number scaling: on X11
  // with shared memory the window's own (host/window/x11_present.h),
  // elsewhere SDL's window surface.
  bool CreateWindow(std::string& error) {
    const bool userRenderer = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    const bool tryRenderer = userRenderer || GraphicsDevicePresent();
    const int w = source_.width, h = source_.height;
    window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!window_) {
      error = std::string("cannot create a window (") + SDL_GetError() + ")";
      return false;
    }
    if (tryRenderer) {
      renderer_ = SDL_CreateRenderer(window_, -1, userRenderer ? 0 : SDL_RENDERER_ACCELERATED);
      if (renderer_ && !userRenderer && SoftwareGl(renderer_)) {
        // The GL driver draws in software: the window surface costs a
        // tenth of it. A window that had GL is made again without it.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   h, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
        if (!window_) {
          error = std::string("cannot create a window (") + SDL_GetError() + ")";
          return false;
        }
      }
    }
    if (!renderer_) ownPresent_ = OpenX11Present(window_);
    if (!renderer_ && !ownPresent_ && !SDL_GetWindowSurface(window_)) {
      // No surface from this driver: any renderer SDL has, software last.
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (!renderer_) {
        error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        return false;
      }
    }
    return true;
  }

  // ------------------------------------------------------------- display

  // Texture, window size and title for the display as it is.
  void SetUpDisplay() {
    source_ = ChooseFrameSource(display_, machine::VideoMemory().size());
    if (renderer_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, source_.format, SDL_TEXTUREACCESS_STREAMING,
                                   source_.width, source_.height);
      SDL_RenderSetLogicalSize(renderer_, source_.width, source_.height);
      SDL_RenderSetIntegerScale(renderer_, options_.stretch ? SDL_FALSE : SDL_TRUE);
    }
    if (!fullscreen_) {
      SizeWindow();
    } else {
      Fit(false);
      UpdateIntegerScale();
    }
    ForgetFrame(previous_);
    redraw_ = true;
    UpdateTitle();
  }

  // The window takes the picture's size times the scale (or the picture
  // scaled down to fit), keeping its centre where it was as far as it
  // stays in the desktop's work area; the first time, in the middle of it.
  void SizeWindow() {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) return;
    const WindowFit fit = Fit(true);
    const float ratio = PixelRatio();
    const int w = static_cast<int>(std::ceil(fit.width / ratio));
    const int h = static_cast<int>(std::ceil(fit.height / ratio));
    int x = 0, y = 0, oldW = 0, oldH = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &oldW, &oldH);
    const SDL_Rect room = PictureRoom();
    SDL_Rect next{x + (oldW - w) / 2, y + (oldH - h) / 2, w, h};
    if (!placed_ && room.w > 0) {
      next.x = room.x + (room.w - w) / 2;
      next.y = room.y + (room.h - h) / 2;
    }
    placed_ = true;
    next = KeepInRoom(next, room);
    if (w != oldW || h != oldH) SDL_SetWindowSize(window_, w, h);
    if (next.x != x || next.y != y) SDL_SetWindowPosition(window_, next.x, next.y);
    UpdateIntegerScale();
  }

  // Back in the work area after full screen, where the window may have
  // been left with another mode's size.
  void KeepOnScreen() {
    SDL_Rect window{0, 0, 0, 0};
    SDL_GetWindowPosition(window_, &window.x, &window.y);
    SDL_GetWindowSize(window_, &window.w, &window.h);
    const SDL_Rect kept = KeepInRoom(window, PictureRoom());
    if (kept.x != window.x || kept.y != window.y) SDL_SetWindowPosition(window_, kept.x, kept.y);
  }

  // SDL's renderer keeps whole-number scales unless stretching, or unless
  // the picture is larger than the window (it would cut it at scale 1).
  void UpdateIntegerScale() {
    if (!renderer_) return;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const bool whole = !options_.stretch && outW >= source_.width && outH >= source_.height;
    if (whole != (SDL_RenderGetIntegerScale(renderer_) == SDL_TRUE)) {
      SDL_RenderSetIntegerScale(renderer_, whole ? SDL_TRUE : SDL_FALSE);
    }
  }

  // Drawable pixels per window unit (2 on a HiDPI screen that reports it).
  float PixelRatio() const {
    int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    if (renderer_) {
      SDL_GetRendererOutputSize(renderer_, &drawW, &drawH);
    } else {
      drawW = windowW;
    }
    if (windowW <= 0 || drawW <= 0) return 1.0f;
    return static_cast<float>(drawW) / static_cast<float>(windowW);
  }

  // Where a window's picture may lie, in window units: the desktop's work
  // area (without its panels) less the window manager's frame about it
  // (the title bar; none known before the window manager has framed it).
  SDL_Rect PictureRoom() const {
    SDL_Rect bounds{0, 0, 0, 0};
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(index, &bounds) != 0 || bounds.w <= 0) {
      SDL_GetDisplayBounds(index, &bounds);
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
      top = left = bottom = right = 0;
    }
    return {bounds.x + left, bounds.y + top, std::max(0, bounds.w - left - right),
            std::max(0, bounds.h - top - bottom)};
  }

  // The room in drawable pixels.
  void RoomPixels(int& w, int& h) const {
    const SDL_Rect room = PictureRoom();
    const float ratio = PixelRatio();
    w = static_cast<int>(room.w * ratio);
    h = static_cast<int>(room.h * ratio);
  }

  // The picture's size in the window, in drawable pixels: the option (or
  // the hotkeys' choice) as far as it fits the room, or the largest whole
  // number that fits; scaled down where not even 1 fits. `warn`: say so
  // when the scale asked for is lowered (once a mode size).
  WindowFit Fit(bool warn) {
    int roomW = 0, roomH = 0;
    RoomPixels(roomW, roomH);
    const WindowFit fit = FitWindow(scale_, roomW, roomH, source_.width, source_.height);
    if (warn && scale_ != 0 && fit.scale < scale_ && roomW > 0) {
      const std::string size = std::to_string(source_.width) + "x" + std::to_string(source_.height);
      if (size != warnedSize_) {
        warnedSize_ = size;
        const std::string taken = fit.scale > 0 ? std::to_string(fit.scale)
                                                : "the picture scaled down to " + std::to_string(fit.width) +
                                                      "x" + std::to_string(fit.height);
        std::fprintf(stderr, "%s: scale %d does not fit the desktop (%dx%d) with %s: using %s\n",
                     program_.c_str(), scale_, roomW, roomH, size.c_str(), taken.c_str());
      }
    }
    shownScale_ = fit.scale;
    shownWidth_ = fit.width;
    return fit;
  }

  // The scale as the title shows it: a whole number, or the fraction of
  // a picture scaled down.
  std::string ScaleText() const {
    if (shownScale_ > 0 || source_.width <= 0) return std::to_string(std::max(1, shownScale_));
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(shownWidth_) / source_.width);
    return text;
  }

  void ChangeScale(int step) {
    const int now = Fit(false).scale;
    int roomW = 0, roomH = 0;
    RoomPixels(roomW, roomH);
    const int largest = FitWindow(0, roomW, roomH, source_.width, source_.height).scale;
    if (largest == 0) {
      Note("scaled down to fit the desktop");
      return;
    }
    const int wanted = std::clamp(now + step, 1, largest);
    scale_ = wanted;
    if (wanted == now) Note("scale " + std::to_string(now) + (step > 0 ? " is the largest that fits" : " is the smallest"));
    if (!fullscreen_) SizeWindow();
    shownScale_ = wanted;
    redraw_ = true;
    UpdateTitle();
  }

  // A note in the title for a few seconds (and on the console).
  void Note(const std::string& text) {
    note_ = text;
    noteUntil_ = WallMicros() + kNoteMicros;
    UpdateTitle();
  }

  void UpdateTitle() {
    const std::string dash = utf8Titles_ ? " — " : " - ";
    const std::string times = utf8Titles_ ? "×" : "x";
    std::string title = program_ + dash;
    if (display_.textMode) {
      title += "text 80" + times + "25";
    } else {
      title += std::to_string(display_.width) + times + std::to_string(display_.height) + ", " +
               std::to_string(display_.bitsPerPixel) + "-bit";
    }
    if (fullscreen_) {
      title += dash + "full screen";
    } else {
      title += dash + "scale " + ScaleText();
    }
    if (pause_.paused) title += dash + "PAUSED, " + std::string(HotkeyName(Hotkey::Pause)) + " resumes";
    if (!note_.empty()) {
      title += dash + note_;
    } else if (display_.textMode && machine::WaitingForKey()) {
      // tankfield's end: the text screen after Esc waits for one key.
      title += dash + "press a key to end";
    } else if (!pause_.paused) {
      const std::string release = std::string(HotkeyName(Hotkey::ReleaseMouse)) + " releases the mouse";
      title += dash + (mouse_.captured ? release : "click to capture the mouse");
    }
    if (const std::string capture = VideoCaptureTitle(); !capture.empty()) title += dash + capture;
    if (title != title_) {
      title_ = title;
      SDL_SetWindowTitle(window_, title_.c_str());
    }
  }

  static bool SameDisplay(const machine::DisplayState& a, const machine::DisplayState& b) {
    return a.textMode == b.textMode && a.mode == b.mode && a.width == b.width &&
           a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.bytesPerPixel == b.bytesPerPixel && a.lineBytes == b.lineBytes &&
           a.redPos == b.redPos && a.redSize == b.redSize && a.greenPos == b.greenPos &&
           a.greenSize == b.greenSize && a.bluePos == b.bluePos && a.blueSize == b.blueSize;
  }

  // Draw the frame when it differs from the one shown, and present it.
  void Present() {
    const machine::DisplayState now = machine::Display();
    if (!SameDisplay(now, display_)) {
      display_ = now;
      SetUpDisplay();
    } else if (now.startX != display_.startX || now.startY != display_.startY) {
      display_ = now;
      source_ = ChooseFrameSource(display_, machine::VideoMemory().size());
    }
    const uint8_t* pixels = FramePixels(source_, scanOut_);
    if (!pixels) return;
    const size_t lineBytes = size_t(source_.width) * SDL_BYTESPERPIXEL(source_.format);
    int first = 0, last = -1;
    const bool changed =
        FrameChanged(previous_, pixels, lineBytes, source_.height, size_t(source_.pitch), first, last);
    if (!changed && !redraw_) return;
    if (renderer_) {
      if (!texture_) return;
      SDL_UpdateTexture(texture_, nullptr, pixels, source_.pitch);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_RenderPresent(renderer_);
      redraw_ = false;
      return;
    }
    bool fresh = false;
    SDL_Surface* surface = nullptr;
    if (ownPresent_) {
      surface = X11PresentSurface(ownPresent_, fresh);
      if (!surface) {
        // No shared picture of the window's new size (the system's limit
        // of shared memory): SDL's window surface from now on.
        CloseX11Present(ownPresent_);
        ownPresent_ = nullptr;
      }
    }
    if (!ownPresent_) surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (surface != surface_ || fresh || redraw_) {
      // A new surface (the window's size changed) or an exposed window:
      // place the picture again and draw all of it.
      surface_ = surface;
      redraw_ = true;
      surfaceFrame_.placement =
          PlacePicture(surface->w, surface->h, source_.width, source_.height, options_.stretch);
    }
    changedRects_.clear();
    if (!DrawToSurface(surfaceFrame_, source_, pixels, first, last, redraw_, surface, changedRects_)) {
      return;
    }
    redraw_ = false;
    if (changedRects_.empty()) return;
    if (ownPresent_) {
      X11PresentRects(ownPresent_, changedRects_.data(), static_cast<int>(changedRects_.size()));
    } else {
      SDL_UpdateWindowSurfaceRects(window_, changedRects_.data(), static_cast<int>(changedRects_.size()));
    }
  }

  // -------------------------------------------------------- full screen

  // Desktop full screen through the window manager; on an X server
  // without one, a borderless window over the whole screen, and back to
  // where the window was.
  void SetFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (on) {
      SDL_GetWindowPosition(window_, &windowX_, &windowY_);
      ownFullscreen_ = X11WithoutWindowManager(window_);
      if (ownFullscreen_) {
        SDL_Rect screen{0, 0, 0, 0};
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        SDL_RaiseWindow(window_);
      } else {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      fullscreen_ = true;
      Capture(true);
    } else {
      fullscreen_ = false;
      if (ownFullscreen_) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
      } else {
        SDL_SetWindowFullscreen(window_, 0);
      }
      SizeWindow();
      SDL_SetWindowPosition(window_, windowX_, windowY_);
      KeepOnScreen();
      ownFullscreen_ = false;
    }
    redraw_ = true;
    UpdateTitle();
  }

  // --------------------------------------------------------------- input

  void Capture(bool on) {
    if (SetMouseCaptured(mouse_, on)) ShowCapture();
  }

  // Release the mouse (host/input/mouse_capture.h).
  void Release() {
    if (ReleaseMouse(mouse_, input_)) ShowCapture();
  }

  void ShowCapture() {
    SDL_SetRelativeMouseMode(mouse_.captured ? SDL_TRUE : SDL_FALSE);
    UpdateTitle();
  }

  // What reached the PC at this retrace, into the recording and the file.
  void DeliverAndRecord(uint64_t retrace) {
    delivered_.clear();
    DeliverInput(input_, delivered_);
    const std::string dropped = DropNotice(input_);
    if (!dropped.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), dropped.c_str());
    if (!IsRecording()) return;
    RecordDelivered(recording_, retrace, delivered_);
    if (!dropped.empty()) RecordComment(recording_, retrace, dropped);
    if (!WriteRecording(retrace)) machine::EndProgram(kExitCannotWrite);
  }

  bool WriteRecording(uint64_t retrace) {
    std::string error;
    if (AppendRecordFile(recording_, retrace, error)) return true;
    std::fprintf(stderr, "%s: --record: %s; stopped\n", program_.c_str(), error.c_str());
    return false;
  }

  bool IsRecording() const { return RecordFileOpen(); }

  // Where Ctrl+F5's pictures and Ctrl+Alt+F5's recordings go.
  std::string CaptureFolder() const { return options_.captureDir.empty() ? "." : options_.captureDir; }

  // Ctrl+F5: the picture under PROGRAM-0001.png, the first number free,
  // taken when the shot is made (host/outputs/file_write.h: TakeNumberedName), so
  // that two windows in one folder never write one name; a shot that fails
  // gives its name back.
  void Screenshot(uint64_t retrace) {
    machine::Picture picture;
    machine::ScanOut(picture);
    std::string error;
    TakenName taken;
    if (!TakeNumberedName(CaptureFolder(), program_ + "-", ".png", taken, error) ||
        !WritePngOverTakenName(taken, picture, error)) {
      ReleaseTakenName(taken);
      std::fprintf(stderr, "%s: screenshot: %s\n", program_.c_str(), error.c_str());
      Note("screenshot failed: " + error);
      return;
    }
    const std::string& name = taken.path;
    std::error_code ec;
    const std::string where = std::filesystem::absolute(name, ec).string();
    std::fprintf(stderr, "%s: screenshot %s\n", program_.c_str(), EchoName(where).c_str());
    Note("screenshot " + where);
    // A replay writes its shot where it is run.
    if (IsRecording()) RecordShot(recording_, retrace, std::filesystem::path(name).filename().string());
  }

  // Ctrl+Alt+F5: begin or end a recording (host/outputs/video_capture.h).
  void ToggleVideoCapture() { ToggleHotkeyVideoCapture(program_, CaptureFolder()); }

  [[noreturn]] void EndProgram(uint64_t retrace, const char* why, int code = 0) {
    if (IsRecording() && !endNoted_) {
      endNoted_ = true;
      RecordEnd(recording_, retrace, why);
    }
    machine::EndProgram(code);
  }

  // A stop signal: the run ends as the program's end does (the recording
  // and everything else being written is written), with exit code
  // 128 + the signal's number, as a process the signal ends.
  [[noreturn]] void StopBySignal(uint64_t retrace) {
    const int signal = EndingSignal();
    const std::string why = std::string("stopped by ") + SignalName(signal);
    EndProgram(retrace, why.c_str(), 128 + signal);
  }

  // The hotkeys' actions (host/input/hotkeys.h: DoHotkey is the one
  // switch, for the window's keys and the paused window's alike).
  template <typename Actions>
  friend bool host::DoHotkey(Actions& actions, PauseState& pause, Hotkey hotkey, bool repeat);
  void Screenshot() { Screenshot(retrace_); }
  void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
  void ReleaseMouseByHotkey() { Release(); }
  [[noreturn]] void EndProgramByHotkey() {
    const std::string why = std::string("ended with ") + HotkeyName(Hotkey::EndProgram);
    EndProgram(retrace_, why.c_str());
  }

  bool DoKeyHotkey(const SDL_KeyboardEvent& key) {
    const Hotkey hotkey = HotkeyOf(key.keysym.scancode, ModifiersFromSdl(key.keysym.mod));
    return DoHotkey(*this, pause_, hotkey, key.repeat != 0);
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    if (DoKeyHotkey(key)) return;
    const KeyModifiers modifiers = ModifiersFromSdl(key.keysym.mod);
    // Held keys repeat at the host's rate, as the keyboard's typematic does.
    if (std::optional<BiosKey> bios = TranslateKey(key.keysym.scancode, modifiers)) {
      QueueKey(input_, bios->character, bios->scanCode, key.repeat != 0);
    }
  }

  // Window events that need no PC: true when `event` was one.
  bool HandleWindowEvent(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        Release();
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        UpdateIntegerScale();
        redraw_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESTORED:
        redraw_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  void HandleEvents(uint64_t retrace) {
    SDL_Event event;
    // After a Pause key the rest waits for the paused window (which
    // gives the PC none of it).
    while (!pause_.asked && SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          EndProgram(retrace, "the window was closed");
        case SDL_KEYDOWN:
          HandleKey(event.key);
          break;
        case SDL_MOUSEMOTION:
          if (MouseMotionForPc(mouse_)) QueueMotion(input_, event.motion.xrel, event.motion.yrel);
          break;
        case SDL_MOUSEBUTTONDOWN: {
          const uint16_t bit = ButtonBit(event.button.button);
          switch (MousePress(mouse_, bit)) {
            case PressUse::kPc: QueueButton(input_, true, bit); break;
            case PressUse::kCapture: Capture(true); break;
            case PressUse::kNothing: break;
          }
          break;
        }
        case SDL_MOUSEBUTTONUP: {
          const uint16_t bit = ButtonBit(event.button.button);
          if (MouseReleaseForPc(mouse_, bit)) QueueButton(input_, false, bit);
          break;
        }
        default:
          HandleWindowEvent(event);
          break;
      }
    }
    DeliverAndRecord(retrace);
  }

  // The PC stands still: this retrace does not end, so virtual time stops
  // and nothing reaches the PC, until Pause again. The mouse is released
  // (its buttons go up for the PC); hotkeys, closing the window and stop
  // signals work as ever.
  void Paused(uint64_t retrace) {
    pause_.asked = false;
    pause_.paused = true;
    const bool wasFullscreen = fullscreen_;
    Release();
    UpdateTitle();
    while (pause_.paused) {
      SDL_Event event;
      const bool got = SDL_WaitEventTimeout(&event, 100) != 0;
      if (EndingSignal()) StopBySignal(retrace);
      if (got) {
        if (event.type == SDL_QUIT) EndProgram(retrace, "the window was closed");
        if (event.type == SDL_KEYDOWN) DoKeyHotkey(event.key);
        HandleWindowEvent(event);
      }
      if (noteUntil_ != 0 && WallMicros() >= noteUntil_) {
        noteUntil_ = 0;
        note_.clear();
        UpdateTitle();
      }
      if (redraw_) Present();
    }
    pause_.asked = false;
    if (fullscreen_ && wasFullscreen) Capture(true);
    pacer_ = RetracePacer{};  // real time starts again from now
    UpdateTitle();
  }

  void Close() {
    FreeSurfaceFrame(surfaceFrame_);
    CloseX11Present(ownPresent_);
    ownPresent_ = nullptr;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    if (initialised_) SDL_Quit();
    initialised_ = false;
  }

  Options options_;
  std::string program_;
  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: drawing into the window surface
  SDL_Texture* texture_ = nullptr;
  X11Present* ownPresent_ = nullptr;  // null: SDL's window surface, or the renderer
  SDL_Surface* surface_ = nullptr;  // the surface last drawn into
  SurfaceFrame surfaceFrame_;
  std::vector<SDL_Rect> changedRects_;
  machine::DisplayState display_;
  FrameSource source_;
  machine::Picture scanOut_;
  FrameCopy previous_;
  bool redraw_ = true;
  std::string title_;
  std::string note_;
  int64_t noteUntil_ = 0;
  bool utf8Titles_ = true;
  int scale_ = 0;  // asked for (0: the back-end's choice)
  int shownScale_ = 1;  // the scale of the picture in the window (0: scaled down)
  int shownWidth_ = 0;  // and its width, in drawable pixels
  bool placed_ = false;  // the window has been put in the work area once
  std::string warnedSize_;
  bool fullscreen_ = false;
  bool ownFullscreen_ = false;  // a borderless window over the screen
  int windowX_ = 0, windowY_ = 0;  // where the window was before full screen
  MouseCapture mouse_;
  uint64_t retrace_ = 0;  // the retrace being handled
  PauseState pause_;
  InputQueue input_;
  std::vector<DeliveredInput> delivered_;
  RetracePacer pacer_;
  host::Recording recording_;
  bool endNoted_ = false;
  bool recordWritten_ = false;
};

}  // namespace

void SetWindowEventSource(WindowEventSource source) { eventSource = source; }

std::unique_ptr<Backend> MakeSdlWindowBackend(const Options& options, const std::string& title,
                                              std::string& error) {
  auto backend = std::make_unique<WindowBackend>(options, title);
  if (!backend->Open(error)) return nullptr;
  return backend;
}

#ifndef TANKFIELD_WINDOW_MODULE
// Linked into a program directly (the tests): no module to load.
namespace {
const bool linkedRegistered = (SetLinkedWindowBackend(MakeSdlWindowBackend), true);
}  // namespace
#endif

}  // namespace host

#ifdef TANKFIELD_WINDOW_MODULE
// The module's entry and build (host/window_loader.cpp).
extern "C" {
__attribute__((visibility("default"))) extern const char* const tankfield_window_build;
const char* const tankfield_window_build = TANKFIELD_WINDOW_BUILD;

__attribute__((visibility("default"))) host::Backend* tankfield_window_backend(
    const host::Options* options, const std::string* title, std::string* error) {
  return host::MakeSdlWindowBackend(*options, *title, *error).release();
}
}
#endif
