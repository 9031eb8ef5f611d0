// The web page's writer of video capture (host/outputs/video_writer.h):
// the same recordings as the window's, made from the same frames. The
// program hands the page the picture of every retrace that shows something
// new (and a count of the retraces that repeat it); the page's APNG writer (apng.js) puts
// the file together with the browser's own deflate, as the window's
// writer does with zlib, and offers it as a download (the hotkey and the
// button) or keeps it in the test API (a script's `record NAME`).
#include <emscripten.h>

#include <cstdio>

#include "host/host.h"
#include "host/outputs/video_writer.h"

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

std::string fileName;          // for the message of a recording over the bound
machine::Picture previous;     // the last new picture
uint64_t frames = 0;           // distinct pictures

}  // namespace

bool BeginVideoFile(const std::string& path, VideoFormat, CaptureOrigin origin, std::string&) {
  fileName = path;
  frames = 0;
  previous = {};
  JsVideoBegin(path.c_str(), origin == CaptureOrigin::kHotkey ? 1 : 0);
  return true;
}

bool AddVideoFrame(const machine::Picture& picture, std::string& error) {
  if (frames != 0 && picture.width == previous.width && picture.height == previous.height &&
      picture.rgb == previous.rgb) {
    JsVideoSame();
    return true;
  }
  if (JsVideoFrame(picture.rgb.data(), picture.width, picture.height) != 0) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f MB", JsVideoLimitBytes() / (1024.0 * 1024.0));
    error = "cannot record " + EchoName(fileName) + ": the page keeps at most " + limit + " of video";
    JsVideoDrop();
    return false;
  }
  ++frames;
  previous = picture;
  return true;
}

uint64_t VideoFileFrames() { return frames; }

bool EndVideoFile(std::string&) {
  JsVideoEnd();
  return true;
}

// The page offers the file; its size is the page's.
std::string VideoFileSize() { return ""; }

void CloseVideoFile(bool) { previous = {}; }

// The page's recordings are animated PNGs only.
bool SetHotkeyVideoFormat(const std::string&, std::string&) { return true; }

// The page's recordings are numbered by the page's run, wherever the
// folder: the page keeps or downloads them.
bool TakeVideoCaptureName(const std::string&, const std::string& program, std::string& name, std::string&) {
  static int taken = 0;
  char numbered[64];
  std::snprintf(numbered, sizeof numbered, "%s-video-%04d.png", program.c_str(), ++taken);
  name = numbered;
  return true;
}

}  // namespace host
