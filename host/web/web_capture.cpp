// Video capture on the web page: the same recordings as the window's
// (host/outputs/video_capture.h), made from the same frames. The program hands the
// page the picture of every retrace that shows something new (and a count
// of the retraces that repeat it); the page's APNG writer (apng.js) puts
// the file together with the browser's own deflate, as the window's
// writer does with zlib, and offers it as a download (the hotkey and the
// button) or keeps it in the test API (a script's `record NAME`).
#include <emscripten.h>

#include <cstdio>

#include "host/host.h"
#include "host/outputs/video_capture.h"

// Begin a recording named `name`; `download` when the person at the page
// asked for it (a download), else a script's (kept in dosRun.videos).
EM_JS(void, JsVideoBegin, (const char* name, int download), {
  Module.dosHost.videoBegin(UTF8ToString(name), !!download);
});

// A new picture (RGB, width x height). 0 when kept; else the recording is
// over its bound and was dropped.
EM_JS(int, JsVideoFrame, (const uint8_t* rgb, int width, int height), {
  return Module.dosHost.videoFrame(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
});

// One more retrace showing the picture before.
EM_JS(void, JsVideoSame, (void), { Module.dosHost.videoSame(); });

// The recording is complete: the page writes the file.
EM_JS(void, JsVideoEnd, (void), { Module.dosHost.videoEnd(); });

EM_JS(void, JsVideoDrop, (void), { Module.dosHost.videoDrop(); });

// The bound of the page's recordings, as apng.js has it.
EM_JS(double, JsVideoLimitBytes, (void), { return Module.dosHost.videoLimitBytes(); });

namespace host {

namespace {

enum class Ended { kNone, kRecorded, kFailed };
constexpr uint64_t kTitleRetraces = 3 * machine::kRetracesPerSecond;

bool running = false;
CaptureOrigin origin = CaptureOrigin::kScript;
std::string name;
machine::Picture frame, previous;
uint64_t retraces = 0;  // frames added
uint32_t frames = 0;    // distinct pictures
Ended ended = Ended::kNone;
uint64_t endedAt = 0;

void NoteEnd(Ended how) {
  running = false;
  ended = how;
  endedAt = machine::Retraces();
  previous = {};
}

// This retrace's picture into the recording; false when it is over its bound.
bool AddFrame(std::string& error) {
  machine::ScanOut(frame);
  ++retraces;
  if (frames != 0 && frame.width == previous.width && frame.height == previous.height &&
      frame.rgb == previous.rgb) {
    JsVideoSame();
    return true;
  }
  if (JsVideoFrame(frame.rgb.data(), frame.width, frame.height) != 0) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f MB", JsVideoLimitBytes() / (1024.0 * 1024.0));
    error = "cannot record " + EchoName(name) + ": the page keeps at most " + limit + " of video";
    JsVideoDrop();
    NoteEnd(Ended::kFailed);
    return false;
  }
  ++frames;
  std::swap(previous, frame);
  return true;
}

}  // namespace

bool StartVideoCapture(const std::string& path, CaptureOrigin who, std::string& error) {
  if (running && !StopVideoCapture(error)) return false;
  VideoFormat format = VideoFormat::kApng;
  if (!VideoFormatOf(path, format, error)) {
    error = "cannot record " + EchoName(path) + ": " + error;
    return false;
  }
  name = path;
  origin = who;
  retraces = 0;
  frames = 0;
  previous = {};
  running = true;
  ended = Ended::kNone;
  JsVideoBegin(path.c_str(), who == CaptureOrigin::kHotkey ? 1 : 0);
  return true;
}

bool CaptureRetrace(std::string& error, CaptureOrigin& who) {
  if (!running) return true;
  if (AddFrame(error)) return true;
  who = origin;
  return false;
}

bool StopVideoCapture(std::string& error, std::string* summary) {
  if (!running) return true;
  // Stopped at the retrace it began: the one picture of that retrace.
  if (frames == 0 && !AddFrame(error)) return false;
  JsVideoEnd();
  if (summary) {
    char text[160];
    std::snprintf(text, sizeof text, ": %llu retraces (%.1f s), %u frame%s",
                  static_cast<unsigned long long>(retraces), double(retraces) / machine::kRetracesPerSecond,
                  frames, frames == 1 ? "" : "s");
    *summary = EchoName(name) + text;
  }
  NoteEnd(Ended::kRecorded);
  return true;
}

bool VideoCaptureRunning() { return running; }

std::string VideoCaptureTitle() {
  if (running) return "recording " + name;
  if (ended == Ended::kNone || machine::Retraces() - endedAt >= kTitleRetraces) return "";
  return ended == Ended::kRecorded ? "recorded " + name : "recording failed";
}

bool SetHotkeyVideoFormat(const std::string&, std::string&) { return true; }

}  // namespace host
