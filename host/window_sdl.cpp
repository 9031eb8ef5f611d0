// The SDL2 window back-end. Everything happens at the start of a vertical
// retrace of the PC, on the main thread: sleep until the wall-clock time of
// that retrace, present what the adapter scans out, then queue the host's
// events and hand the PC what of them may reach it now (host/window_input.h),
// so that input reaches the PC at retrace boundaries exactly as a script's
// does, and no click is too short for a program that polls.
#include "host/window_sdl.h"

#include <SDL.h>

#include <time.h>

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/backend.h"
#include "host/frame_change.h"
#include "host/host.h"
#include "host/options.h"
#include "host/png.h"
#include "host/script_runner.h"
#include "host/video_capture.h"
#include "host/window_frame.h"
#include "host/window_input.h"
#include "host/window_keys.h"
#include "host/window_record.h"
#include "platform/machine.h"

namespace host {

namespace {

WindowEventSource eventSource = nullptr;

int64_t WallMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

void SleepUntilMicros(int64_t deadline) {
  timespec until{};
  until.tv_sec = deadline / 1000000;
  until.tv_nsec = (deadline % 1000000) * 1000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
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
  }

  ~WindowBackend() override { Close(); }

  bool Open(std::string& error) {
    utf8Titles_ = UseUtf8Titles();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A window among others: let the desktop's compositor go on working.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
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
    display_ = machine::Display();
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               display_.width, display_.height, flags);
    if (!window_) {
      error = std::string("cannot create a window (") + SDL_GetError() + ")";
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
      return false;
    }
    // Keys come as key events only; no input method in the way.
    SDL_StopTextInput();
    fullscreen_ = options_.fullscreen;
    SetUpDisplay();
    if (fullscreen_) Capture(true);
    UpdateTitle();
    return true;
  }

  void Retrace() override {
    const uint64_t retrace = PlayerRetraces();
    const int64_t deadline = RetraceDeadline(pacer_, retrace, WallMicros());
    SleepUntilMicros(deadline);
    // Far behind the wall clock (a long drawing burst): skip presenting
    // and let the program catch up; the pacer resynchronises in time.
    const bool late = WallMicros() - deadline > int64_t{machine::kMicrosPerFrame};
    if (!late) Present();
    if (eventSource) eventSource(retrace);
    HandleEvents(retrace);
    UpdateTitle();  // a recording's state shows in the title
  }

  bool RealTime() const override { return true; }

  // The recording's last lines; the host renames it into place after this.
  void Finish() override {
    if (RecordFileOpen() && !recordWritten_) {
      recordWritten_ = true;
      if (!endNoted_) RecordEnd(recording_, PlayerRetraces(), "the program ended");
      WriteRecording(PlayerRetraces());
      if (recording_.keysLeftOut != 0) {
        std::fprintf(stderr, "%s: %u key(s) have no script word and are left out of '%s'\n",
                     program_.c_str(), recording_.keysLeftOut, options_.recordFile.c_str());
      }
    }
    Close();
  }

 private:
  // ------------------------------------------------------------- display

  // Texture, logical size, window size and title for the display as it is.
  void SetUpDisplay() {
    source_ = ChooseFrameSource(display_, machine::VideoMemory().size());
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, source_.format, SDL_TEXTUREACCESS_STREAMING,
                                 source_.width, source_.height);
    SDL_RenderSetLogicalSize(renderer_, source_.width, source_.height);
    if (!fullscreen_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
      const int scale = Scale();
      const float ratio = PixelRatio();
      const int w = static_cast<int>(std::ceil(source_.width * scale / ratio));
      const int h = static_cast<int>(std::ceil(source_.height * scale / ratio));
      // A new mode size keeps the window's centre where it was.
      int x = 0, y = 0, oldW = 0, oldH = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      SDL_GetWindowSize(window_, &oldW, &oldH);
      if (w != oldW || h != oldH) {
        SDL_SetWindowSize(window_, w, h);
        SDL_SetWindowPosition(window_, x + (oldW - w) / 2, y + (oldH - h) / 2);
      }
    }
    ForgetFrame(previous_);
    redraw_ = true;
    UpdateTitle();
  }

  // Drawable pixels per window unit (2 on a HiDPI screen that reports it).
  float PixelRatio() const {
    int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer_, &drawW, &drawH);
    if (windowW <= 0 || drawW <= 0) return 1.0f;
    return static_cast<float>(drawW) / static_cast<float>(windowW);
  }

  // Screen pixels per PC pixel: the option, or the largest whole number
  // with which the picture fits about three quarters of the desktop.
  int Scale() const {
    if (options_.scale != 0) return static_cast<int>(options_.scale);
    SDL_Rect bounds{0, 0, 0, 0};
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(index, &bounds) != 0 || bounds.w <= 0) return 1;
    const float ratio = PixelRatio();
    const int byWidth = static_cast<int>(bounds.w * ratio * 0.75f) / std::max(1, source_.width);
    const int byHeight = static_cast<int>(bounds.h * ratio * 0.75f) / std::max(1, source_.height);
    return std::max(1, std::min(byWidth, byHeight));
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
    title += dash + (captured_ ? "Ctrl+F10 releases the mouse" : "click to capture the mouse");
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

  // Upload the frame when it differs from the one shown, and present it.
  void Present() {
    const machine::DisplayState now = machine::Display();
    if (!SameDisplay(now, display_)) {
      display_ = now;
      SetUpDisplay();
    } else if (now.startX != display_.startX || now.startY != display_.startY) {
      display_ = now;
      source_ = ChooseFrameSource(display_, machine::VideoMemory().size());
    }
    if (!texture_) return;
    const uint8_t* pixels = FramePixels(source_, scanOut_);
    if (!pixels) return;
    const bool changed = Remember(pixels, source_.pitch);
    if (changed || redraw_) SDL_UpdateTexture(texture_, nullptr, pixels, source_.pitch);
    if (!changed && !redraw_) return;
    redraw_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // True when the visible picture differs from the one shown last.
  bool Remember(const uint8_t* first, int pitch) {
    const size_t lineBytes = size_t(source_.width) * SDL_BYTESPERPIXEL(source_.format);
    return FrameChanged(previous_, first, lineBytes, source_.height, size_t(pitch));
  }

  // --------------------------------------------------------------- input

  void Capture(bool on) {
    if (on == captured_) return;
    captured_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    UpdateTitle();
  }

  // Release the mouse: the PC's buttons go up (in their turn), partial
  // mickeys are dropped.
  void Release() {
    Capture(false);
    QueueReleaseAll(input_);
  }

  // What reached the PC at this retrace, into the recording and the file.
  void DeliverAndRecord(uint64_t retrace) {
    delivered_.clear();
    DeliverInput(input_, delivered_);
    if (!IsRecording()) return;
    RecordDelivered(recording_, retrace, delivered_);
    if (!WriteRecording(retrace)) machine::EndProgram(kExitCannotWrite);
  }

  bool WriteRecording(uint64_t retrace) {
    std::string error;
    if (AppendRecordFile(recording_, retrace, error)) return true;
    std::fprintf(stderr, "%s: --record: %s; stopped\n", program_.c_str(), error.c_str());
    return false;
  }

  bool IsRecording() const { return RecordFileOpen(); }

  void ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (fullscreen_) Capture(true);
    if (!fullscreen_) SetUpDisplay();  // back to the window's own size
    redraw_ = true;
  }

  void Screenshot(uint64_t retrace) {
    const std::string name = NextScreenshotName(".", program_);
    machine::Picture picture;
    machine::ScanOut(picture);
    std::string error;
    if (!WritePng(name, picture, error)) {
      std::fprintf(stderr, "%s: screenshot: %s\n", program_.c_str(), error.c_str());
      return;
    }
    std::fprintf(stderr, "%s: screenshot %s\n", program_.c_str(), name.c_str());
    if (IsRecording()) RecordShot(recording_, retrace, name);
  }

  // Ctrl+Alt+F5: begin or end a recording (host/video_capture.h).
  void ToggleVideoCapture() {
    std::string error, summary;
    bool done = false;
    if (VideoCaptureRunning()) {
      done = StopVideoCapture(error, &summary);
    } else {
      summary = NextVideoCaptureName(".", program_);
      done = StartVideoCapture(summary, CaptureOrigin::kHotkey, error);
    }
    std::fprintf(stderr, "%s: %s %s\n", program_.c_str(), done ? "recording" : "recording failed:",
                 done ? summary.c_str() : error.c_str());
  }

  [[noreturn]] void EndProgram(uint64_t retrace, const char* why) {
    if (IsRecording() && !endNoted_) {
      endNoted_ = true;
      RecordEnd(recording_, retrace, why);
    }
    machine::EndProgram(0);
  }

  void HandleKey(uint64_t retrace, const SDL_KeyboardEvent& key) {
    const KeyModifiers modifiers = ModifiersFromSdl(key.keysym.mod);
    const Hotkey hotkey = HotkeyOf(key.keysym.scancode, modifiers);
    if (hotkey != Hotkey::None) {
      if (key.repeat) return;
      switch (hotkey) {
        case Hotkey::ToggleFullscreen: ToggleFullscreen(); break;
        case Hotkey::Screenshot: Screenshot(retrace); break;
        case Hotkey::ReleaseMouse: Release(); break;
        case Hotkey::VideoCapture: ToggleVideoCapture(); break;
        case Hotkey::EndProgram: EndProgram(retrace, "ended with Ctrl+F9");
        case Hotkey::None: break;
      }
      return;
    }
    // Held keys repeat at the host's rate, as the keyboard's typematic does.
    if (std::optional<BiosKey> bios = TranslateKey(key.keysym.scancode, modifiers)) {
      QueueKey(input_, bios->character, bios->scanCode, key.repeat != 0);
    }
  }

  void HandleEvents(uint64_t retrace) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          EndProgram(retrace, "the window was closed");
        case SDL_KEYDOWN:
          HandleKey(retrace, event.key);
          break;
        case SDL_MOUSEMOTION:
          if (captured_) {
            QueueMotion(input_, event.motion.xrel, event.motion.yrel);
          }
          break;
        case SDL_MOUSEBUTTONDOWN: {
          const uint16_t bit = ButtonBit(event.button.button);
          if (!captured_) {
            // The click that captures the mouse is the host's, down and up.
            Capture(true);
            swallowed_ |= bit;
          } else if (bit != 0) {
            QueueButton(input_, true, bit);
          }
          break;
        }
        case SDL_MOUSEBUTTONUP: {
          const uint16_t bit = ButtonBit(event.button.button);
          if (swallowed_ & bit) {
            swallowed_ = static_cast<uint16_t>(swallowed_ & ~bit);
          } else if (captured_ && bit != 0) {
            QueueButton(input_, false, bit);
          }
          break;
        }
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
              Release();
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
              redraw_ = true;
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    DeliverAndRecord(retrace);
  }

  void Close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (initialised_) SDL_Quit();
    initialised_ = false;
  }

  Options options_;
  std::string program_;
  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  machine::DisplayState display_;
  FrameSource source_;
  machine::Picture scanOut_;
  FrameCopy previous_;
  bool redraw_ = true;
  std::string title_;
  bool utf8Titles_ = true;
  bool fullscreen_ = false;
  bool captured_ = false;
  uint16_t swallowed_ = 0;  // buttons whose release belongs to the host
  InputQueue input_;
  std::vector<DeliveredInput> delivered_;
  RetracePacer pacer_;
  host::Recording recording_;
  bool endNoted_ = false;
  bool recordWritten_ = false;
};

}  // namespace

std::string NextScreenshotName(const std::string& folder, const std::string& program) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string name = program + "-" + number + ".png";
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    if (!std::filesystem::exists(path, ec)) return folder == "." ? name : path.string();
  }
}

void SetWindowEventSource(WindowEventSource source) { eventSource = source; }

std::unique_ptr<Backend> MakeWindowBackend(const Options& options, const std::string& title,
                                           std::string& error) {
  auto backend = std::make_unique<WindowBackend>(options, title);
  if (!backend->Open(error)) return nullptr;
  return backend;
}

}  // namespace host
