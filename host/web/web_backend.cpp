// The web page's back-end: the window back-end's counterpart for a
// <canvas>. The program runs on the browser's main thread; at the start of
// each vertical retrace the back-end presents what the adapter scans out,
// gives the browser its turn (Asyncify suspends the whole program inside
// the retrace and resumes it from the browser's callback), and queues the
// page's key, mouse and touch events and its buttons' (Pause, screenshot,
// video capture), handing the PC what of them may reach it now
// (host/input/input_queue.h), so that input reaches the PC at retrace boundaries
// exactly as a script's does, and no click is too short for a program that
// polls.
//
// Two kinds of time:
//   - real time (no script, or a script with realtime=1): each retrace waits
//     for its wall-clock time, counted by the window's RetracePacer, in steps
//     of the display's animation frames (requestAnimationFrame);
//   - virtual time (a script, like --headless): the program runs as fast as
//     it can and gives the browser its turn about every 12 ms, presenting
//     then; real input is left out so the run stays the script's alone.
//
// The page (host/web/page/dosrun.js) provides Module.dosHost: the event
// queue, drawing into the canvas, PNG downloads and the test API.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/frame_change.h"
#include "host/scripts/options.h"
#include "host/scripts/script_runner.h"
#include "host/outputs/video_capture.h"
#include "host/web/web_png.h"
#include "host/input/input_queue.h"
#include "host/input/keys.h"
#include "host/input/mouse_capture.h"
#include "platform/emulated/machine.h"

// ------------------------------------------------------------ the page's side

// The next queued event: its kind (0: none) and up to three numbers.
EM_JS(int, JsNextEvent, (int* fields), {
  var e = Module.dosHost.nextEvent();
  if (!e) return 0;
  HEAP32[(fields >> 2)] = e[1] | 0;
  HEAP32[(fields >> 2) + 1] = e[2] | 0;
  HEAP32[(fields >> 2) + 2] = e[3] | 0;
  return e[0];
});

// Draw a picture (RGBA, width x height) into the canvas.
EM_JS(void, JsPresent, (const uint8_t* rgba, int width, int height, int graphics), {
  Module.dosHost.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, !!graphics);
});

// Give the browser its turn: until the next animation frame (1) or at once
// after the events waiting now (0).
EM_ASYNC_JS(void, JsYield, (int animationFrame), {
  await Module.dosHost.yieldTo(animationFrame);
});

EM_JS(void, JsRetrace, (double retraces), { Module.dosHost.retrace(retraces); });

EM_JS(void, JsTiming, (double firstFrameMs, double frames, double programMs, double presentMs,
                       double drawnFrames, double drawMs), {
  Module.dosHost.timing(firstFrameMs, frames, programMs, presentMs, drawnFrames, drawMs);
});

EM_JS(void, JsCaptured, (int captured), { Module.dosHost.captured(!!captured); });

// The PC stands still (1) or runs again (0).
EM_JS(void, JsPaused, (int paused), { Module.dosHost.paused(!!paused); });

// What the page shows about video capture ("recording NAME", ...; "" for nothing).
EM_JS(void, JsCaptureState, (const char* text), { Module.dosHost.captureState(UTF8ToString(text)); });

// The program's name as the page knows it (for a back-end made without one).
EM_JS(void, JsProgramName, (char* out, int size), { stringToUTF8(Module.dosHost.program, out, size); });

namespace host {

namespace {

// Event kinds of the page's queue (dosrun.js has the same numbers).
enum EventKind : int {
  kEventKey = 1,      // SDL scan code, modifier bits, repeat
  kEventDown = 2,     // button bit
  kEventUp = 3,       // button bit
  kEventMove = 4,     // dx, dy in CSS pixels of motion
  kEventCapture = 5,  // 1: the mouse is captured, 0: released
  kEventBlur = 6,     // the page lost the focus
  kEventRedraw = 7,   // the canvas was resized
  kEventVideo = 8,    // the page's video capture button
  kEventPause = 9,    // the page's Pause button
  kEventShot = 10,    // the page's screenshot button
  kEventTouchDown = 11,  // button bit: a finger on the canvas holds it
  kEventTouchUp = 12,    // button bit
  kEventTouchMove = 13,  // dx, dy in CSS pixels of a finger's motion
};

// Modifier bits of a key event.
enum : int { kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16 };

KeyModifiers ModifiersFromBits(int bits) {
  return {(bits & kShift) != 0, (bits & kCtrl) != 0, (bits & kAlt) != 0, (bits & kCapsLock) != 0,
          (bits & kNumLock) != 0};
}

// Virtual time gives the browser its turn after this much real time.
constexpr double kSliceMs = 12.0;
// Real time: a retrace goes ahead once it is due within half a frame.
constexpr int64_t kSlackMicros = int64_t{machine::kMicrosPerFrame} / 2;
// Real time: never keep the browser waiting longer than this, late or not.
constexpr double kLongestRunMs = 50.0;

class WebBackend;
WebBackend* current = nullptr;

class WebBackend : public Backend {
 public:
  WebBackend(const Options& options, std::string program, bool virtualTime)
      : program_(std::move(program)), virtualTime_(virtualTime) {
    input_.mickeys.sensitivityX = options.sensitivityX;
    input_.mickeys.sensitivityY = options.sensitivityY;
    runningSince_ = emscripten_get_now();
    lastYield_ = runningSince_;
    current = this;
  }
  ~WebBackend() override {
    if (current == this) current = nullptr;
  }

  void Retrace() override {
    const uint64_t retrace = PlayerRetraces();
    JsRetrace(double(retrace));
    if (virtualTime_) {
      if (emscripten_get_now() - lastYield_ >= kSliceMs) {
        Present();
        Yield(false);
      }
    } else {
      PaceRealTime(retrace);
    }
    HandleEvents(retrace);
    if (pause_.asked) Paused();
    ShowCaptureState();
  }

  bool RealTime() const override { return !virtualTime_; }

  // (A recording still running was finished by the run's end, host/run_end.cpp.)
  void Finish() override {
    Present();
    PublishTiming();
  }

  // What a key does on the page, for the page to decide at once whether
  // the browser may have it: 0 nothing of ours, 1 a PC key, 2 + the hotkey.
  static int KeyUse(int scanCode, int modifierBits) {
    const auto key = static_cast<SDL_Scancode>(scanCode);
    const KeyModifiers modifiers = ModifiersFromBits(modifierBits);
    const Hotkey hotkey = HotkeyOf(key, modifiers);
    if (hotkey != Hotkey::None) return 1 + static_cast<int>(hotkey);
    return TranslateKey(key, modifiers) ? 1 : 0;
  }

 private:
  static int64_t NowMicros() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

  // Wait, in animation frames, until the retrace is due; present after the
  // wait. Far behind, skip presenting (the pacer resynchronises), but give
  // the browser its turn at least every kLongestRunMs.
  void PaceRealTime(uint64_t retrace) {
    const int64_t deadline = RetraceDeadline(pacer_, retrace, NowMicros());
    bool waited = false;
    while (NowMicros() < deadline - kSlackMicros) {
      Yield(true);
      waited = true;
    }
    if (!waited && emscripten_get_now() - lastYield_ >= kLongestRunMs) {
      Yield(true);
      waited = true;
    }
    if (waited) Present();
  }

  void Yield(bool animationFrame) {
    const double start = emscripten_get_now();
    programMs_ += start - runningSince_;
    JsYield(animationFrame ? 1 : 0);
    runningSince_ = lastYield_ = emscripten_get_now();
  }

  // Draw the display into the canvas when it differs from what is shown.
  void Present() {
    const double start = emscripten_get_now();
    programMs_ += start - runningSince_;
    const machine::DisplayState now = machine::Display();
    const bool graphics = !now.textMode;
    bool changed = redraw_ || !SameDisplay(now, display_);
    display_ = now;
    redraw_ = false;
    // Direct-colour modes compare the visible bytes of video memory (cheap)
    // and convert only a changed frame; text and palette modes compare the
    // converted picture, which also follows palette changes.
    const std::span<uint8_t> memory = machine::VideoMemory();
    const uint64_t offset = uint64_t{now.startY} * now.lineBytes + uint64_t{now.startX} * now.bytesPerPixel;
    const uint64_t lineBytes = uint64_t{now.width} * now.bytesPerPixel;
    const bool direct = graphics && now.bytesPerPixel >= 2 && now.height > 0 &&
                        offset + uint64_t{now.height - 1u} * now.lineBytes + lineBytes <= memory.size();
    if (direct) {
      changed = FrameChanged(shown_, memory.data() + offset, size_t(lineBytes), now.height, now.lineBytes) ||
                changed;
      if (changed) machine::ScanOutRgba(width_, height_, rgba_);
    } else {
      machine::ScanOutRgba(width_, height_, rgba_);
      const size_t rowBytes = size_t(width_) * 4;
      changed = FrameChanged(shown_, rgba_.data(), rowBytes, height_, rowBytes) || changed;
    }
    if (changed) {
      JsPresent(rgba_.data(), width_, height_, graphics ? 1 : 0);
      ++drawnFrames_;
    }
    const double end = emscripten_get_now();
    if (changed) {
      drawMs_ += end - start;
      if (graphics && firstGraphicsMs_ < 0) firstGraphicsMs_ = end;
      if (firstAnyMs_ < 0) firstAnyMs_ = end;
    }
    ++frames_;
    presentMs_ += end - start;
    runningSince_ = end;
    PublishTiming();
  }

  void PublishTiming() {
    JsTiming(firstGraphicsMs_ >= 0 ? firstGraphicsMs_ : firstAnyMs_, double(frames_), programMs_, presentMs_,
             double(drawnFrames_), drawMs_);
  }

  static bool SameDisplay(const machine::DisplayState& a, const machine::DisplayState& b) {
    return a.textMode == b.textMode && a.mode == b.mode && a.width == b.width && a.height == b.height &&
           a.bitsPerPixel == b.bitsPerPixel && a.lineBytes == b.lineBytes && a.startX == b.startX &&
           a.startY == b.startY;
  }

  // --------------------------------------------------------------- input

  void Capture(bool on) {
    SetMouseCaptured(mouse_, on);
    JsCaptured(on ? 1 : 0);
  }

  // Release the mouse (host/input/mouse_capture.h).
  void Release() {
    ReleaseMouse(mouse_, input_);
    JsCaptured(0);
  }

  void Screenshot() {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.png", program_.c_str(), ++screenshots_);
    machine::Picture picture;
    machine::ScanOut(picture);
    DownloadPng(name, picture);
    std::fprintf(stderr, "%s: screenshot %s\n", program_.c_str(), name);
  }

  // Ctrl+Alt+F5 (or Ctrl+Shift+F5) and the page's button: begin or end a
  // recording, downloaded when it ends (host/outputs/video_capture.h).
  void ToggleVideoCapture() {
    ToggleHotkeyVideoCapture(program_, "");
    ShowCaptureState();
  }

  void ShowCaptureState() {
    std::string now = VideoCaptureTitle();
    if (now == captureState_) return;
    captureState_ = std::move(now);
    JsCaptureState(captureState_.c_str());
  }

  // The hotkeys' actions (host/input/hotkeys.h: DoHotkey is the one
  // switch, for the keys and the page's buttons alike).
  template <typename Actions>
  friend bool host::DoHotkey(Actions& actions, PauseState& pause, Hotkey hotkey, bool repeat);
  void EndProgramByHotkey() { machine::EndProgram(0); }
  // The page has done these in the key's own event (the browser allows
  // full screen and the pointer lock only there, and the scale is the
  // page's layout).
  void ToggleFullscreen() {}
  void ReleaseMouseByHotkey() {}
  void ChangeScale(int) {}

  // The one call of the switch, for the keys and the buttons alike.
  bool PageHotkey(Hotkey hotkey, bool repeat) { return DoHotkey(*this, pause_, hotkey, repeat); }

  // The PC stands still, as in the window: this retrace does not end, so
  // its time stops and nothing reaches it, until Pause again. The mouse is
  // released (its buttons go up for the PC); the hotkeys and the page's
  // buttons work as ever, and the browser has its turn every frame.
  void Paused() {
    pause_.asked = false;
    pause_.paused = true;
    Release();
    JsPaused(1);
    while (pause_.paused) {
      Yield(true);
      int f[3];
      while (const int kind = JsNextEvent(f)) {
        if (kind == kEventKey) {
          PageHotkey(HotkeyOf(static_cast<SDL_Scancode>(f[0]), ModifiersFromBits(f[1])), f[2] != 0);
        } else if (kind == kEventPause) {
          PageHotkey(Hotkey::Pause, false);
        } else if (kind == kEventVideo) {
          PageHotkey(Hotkey::VideoCapture, false);
        } else if (kind == kEventShot) {
          PageHotkey(Hotkey::Screenshot, false);
        } else if (kind == kEventRedraw) {
          redraw_ = true;
        } else if (kind == kEventCapture && f[0] != 0) {
          Capture(true);
        } else if (kind == kEventCapture || kind == kEventBlur) {
          Release();
        }
        // Everything else is for the PC, which stands still.
      }
      if (redraw_) Present();
      ShowCaptureState();
    }
    pause_.asked = false;
    // Real time starts again from now.
    pacer_ = RetracePacer{};
    lastYield_ = emscripten_get_now();
    JsPaused(0);
  }

  void HandleKey(int scanCode, int modifierBits, bool repeat) {
    const auto key = static_cast<SDL_Scancode>(scanCode);
    const KeyModifiers modifiers = ModifiersFromBits(modifierBits);
    if (PageHotkey(HotkeyOf(key, modifiers), repeat)) return;
    if (virtualTime_) return;  // a script's run takes no keys from the page
    if (std::optional<BiosKey> bios = TranslateKey(key, modifiers)) {
      QueueKey(input_, bios->character, bios->scanCode, repeat);
    }
  }

  void HandleEvents(uint64_t) {
    int f[3];
    // After a Pause the rest waits for the paused PC (which gets none of it).
    int kind = 0;
    while (!pause_.asked && (kind = JsNextEvent(f)) != 0) {
      switch (kind) {
        case kEventKey:
          HandleKey(f[0], f[1], f[2] != 0);
          break;
        // The page asks for the pointer lock at the capturing click; its
        // answer comes as kEventCapture.
        case kEventDown: {
          const auto bit = static_cast<uint16_t>(f[0]);
          if (MousePress(mouse_, bit) == PressUse::kPc && !virtualTime_) QueueButton(input_, true, bit);
          break;
        }
        case kEventUp: {
          const auto bit = static_cast<uint16_t>(f[0]);
          if (MouseReleaseForPc(mouse_, bit) && !virtualTime_) QueueButton(input_, false, bit);
          break;
        }
        case kEventMove:
          if (MouseMotionForPc(mouse_) && !virtualTime_) QueueMotion(input_, f[0], f[1]);
          break;
        case kEventCapture:
          if (f[0] != 0) {
            Capture(true);
          } else {
            Release();
          }
          break;
        case kEventBlur:
          Release();
          break;
        case kEventRedraw:
          redraw_ = true;
          break;
        case kEventVideo:
          PageHotkey(Hotkey::VideoCapture, false);
          break;
        case kEventPause:
          PageHotkey(Hotkey::Pause, false);
          break;
        case kEventShot:
          PageHotkey(Hotkey::Screenshot, false);
          break;
        // A finger is a mouse that needs no capture: its button and motion
        // reach the PC as the mouse's do.
        case kEventTouchDown:
        case kEventTouchUp:
          if (!virtualTime_) QueueButton(input_, kind == kEventTouchDown, static_cast<uint16_t>(f[0]));
          break;
        case kEventTouchMove:
          if (!virtualTime_) QueueMotion(input_, f[0], f[1]);
          break;
        default:
          break;
      }
    }
    delivered_.clear();
    DeliverInput(input_, delivered_);
    const std::string dropped = DropNotice(input_);
    if (!dropped.empty()) std::fprintf(stderr, "%s: %s\n", program_.c_str(), dropped.c_str());
  }

  std::string program_;
  bool virtualTime_;
  machine::DisplayState display_;
  FrameCopy shown_;
  std::vector<uint8_t> rgba_;
  int width_ = 0, height_ = 0;
  bool redraw_ = true;
  MouseCapture mouse_;
  InputQueue input_;
  std::vector<DeliveredInput> delivered_;
  RetracePacer pacer_;
  int screenshots_ = 0;
  PauseState pause_;
  std::string captureState_;
  // Timing for the page's test API, milliseconds of performance.now().
  double runningSince_ = 0, lastYield_ = 0;
  double firstGraphicsMs_ = -1, firstAnyMs_ = -1;
  uint64_t frames_ = 0, drawnFrames_ = 0;
  double programMs_ = 0, presentMs_ = 0, drawMs_ = 0;
};

}  // namespace

// The web build's two back-ends are one: with --headless (the page passes
// it with a script) it runs on virtual time, else in real time.
std::unique_ptr<Backend> MakeHeadlessBackend() {
  char name[64] = {};
  JsProgramName(name, sizeof name);
  return std::make_unique<WebBackend>(Options{}, name, true);
}

std::unique_ptr<Backend> MakeWindowBackend(const Options& options, const std::string& title, std::string&) {
  return std::make_unique<WebBackend>(options, title, false);
}

}  // namespace host

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_key_use(int scanCode, int modifierBits) {
  return host::WebBackend::KeyUse(scanCode, modifierBits);
}

// The page is closed or left: the program ends as when the window closes.
EMSCRIPTEN_KEEPALIVE void web_close() {
  if (host::current != nullptr) machine::EndProgram(0);
}

}  // extern "C"
