// Video capture: what the display shows, frame for frame at every
// vertical retrace (60 a second of virtual time), into an animated PNG
// (APNG) that browsers, ffmpeg and most image viewers play, or a video
// (.mp4, .webm) where the build has the encoder. APNG is lossless, which
// suits pixel art, needs nothing beyond zlib, and a viewer that knows only
// PNG still shows its first frame (host/outputs/apng.h: a picture at rest
// costs nothing).
//
// The running recording's bookkeeping (what runs, what the title and the
// summary say) is one for every build (host/outputs/video_capture.cpp);
// each build brings the writer behind it (host/outputs/video_writer.h).
// A file appears whole or not at all.
//
// The frame of retrace k is the picture after the script commands of
// retrace k, the same picture a `shot` last among them takes. A recording
// begun at retrace k and stopped at retrace m holds retraces k .. m - 1
// (one picture when m is k).
#pragma once

#include <cstdio>
#include <string>

#include "host/host.h"
#include "platform/emulated/machine.h"

namespace host {

// ------------------------------------------------------------------ formats

enum class VideoFormat { kApng, kMp4, kWebm };

// Whether this build encodes .mp4 and .webm (FFmpeg's libraries were there
// when it was built; host/outputs/video_encode.h).
#ifdef TANKFIELD_VIDEO_ENCODER
constexpr bool kVideoEncoderBuilt = true;
#else
constexpr bool kVideoEncoderBuilt = false;
#endif

// The format FILE's extension asks for: ".png" or ".apng" (any case) is
// APNG, ".mp4" H.264 in MP4, ".webm" VP9 in WebM; a name without an
// extension gets the default, APNG. False, with `error`, for an extension
// that names no format offered (.mp4 and .webm in a build without the
// encoder among them).
inline bool VideoFormatOf(const std::string& path, VideoFormat& format, std::string& error) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  format = VideoFormat::kApng;
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    return true;  // no extension (a leading dot starts a name, not an extension)
  }
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".png" || extension == ".apng") return true;
  if (extension == ".mp4" || extension == ".webm") {
    format = extension == ".mp4" ? VideoFormat::kMp4 : VideoFormat::kWebm;
    if (kVideoEncoderBuilt) return true;
    error = "no video format for " + Echo(extension) +
            " in this build: it was built without FFmpeg's libavcodec, libavformat and libswscale "
            "(Debian: libavcodec-dev libavformat-dev libswscale-dev); .png or .apng (animated PNG) is offered";
    return false;
  }
  error = "no video format for " + Echo(extension) + " (offered: .png or .apng, animated PNG" +
          (kVideoEncoderBuilt ? "; .mp4, H.264; .webm, VP9)" : ")");
  return false;
}

// The format a name without the dot gives ("png", "mp4", "webm", as
// --video-format and the settings take it), as VideoFormatOf its
// extension. False with `error` for a format not offered or a name that
// is none (a dot or a slash in it).
inline bool VideoFormatNamed(const std::string& name, VideoFormat& format, std::string& error) {
  if (name.find_first_of("./") == std::string::npos && VideoFormatOf("a." + name, format, error)) return true;
  if (error.empty()) error = "no video format " + Echo(name);
  return false;
}

// --------------------------------------------------- the running recording

// One recording at a time. Who began it decides what a failure does: the
// script runner stops a headless run with exit code 74, the window shows
// it in its title; and how hard frames are compressed: the hotkey's
// recordings are made in real time, with zlib's fastest level.
enum class CaptureOrigin { kScript, kHotkey };

// Begin recording into `path` (its extension picks the format), from the
// picture of the current retrace on. A recording already running is
// finished first. False with `error` when it cannot be begun.
bool StartVideoCapture(const std::string& path, CaptureOrigin origin, std::string& error);

// The picture of this retrace into the running recording; the player calls
// it every retrace after the script's commands. False (with `error` and
// `origin`) when the recording failed and was dropped; true otherwise,
// also when none runs.
bool CaptureRetrace(std::string& error, CaptureOrigin& origin);

// End the running recording and write its file; `summary` tells what was
// written ("NAME: 300 retraces (5.0 s), 12 frames, 41 KB"). True when
// none runs.
bool StopVideoCapture(std::string& error, std::string* summary = nullptr);

bool VideoCaptureRunning();

// At the program's end: a recording still running is finished and written,
// and a line on standard error says so. False when it could not be written.
bool FinishVideoCapture(const std::string& programName);
// What the window's title shows about capture: "recording NAME" while one
// runs, "recorded NAME" or "recording failed" for 3 s (180 retraces) after
// one ended, otherwise "".
std::string VideoCaptureTitle();
// The name of the next recording made with the hotkey in `folder`:
// PROGRAM-video-0001.png, the first number free, with the extension of
// the hotkey's format (SetHotkeyVideoFormat). The name is taken at
// once, as an empty file made exclusively (two windows in one folder never
// get one name); the recording begun in it is written over that file and
// nothing else, and the file goes again when the recording fails or
// cannot begin. False with `error` when no file can be made there.
// (On the web page: PROGRAM-video-0001.png, -0002, ... of the page's own,
// whatever the folder; the page keeps or downloads them.)
bool TakeVideoCaptureName(const std::string& folder, const std::string& program, std::string& name,
                          std::string& error);
// The hotkey: a recording begun under the next name taken in `folder`
// when none runs, else the one running ended; a line on standard error
// says which, or why not.
void ToggleHotkeyVideoCapture(const std::string& program, const std::string& folder);

// Async-signal-safe, for a signal that ends the process at once
// (host/ending_signals.h): a recording running then cannot be finished;
// its frames go with the process, its taken name is removed, and a line
// on standard error says so.
void VideoCaptureOnSignal(int signal);

// The format of the hotkey's recordings: "png" (the default), "mp4" or
// "webm", as `--video-format` or the settings give it. False with `error`
// for a format not offered; the format stays as it was then.
bool SetHotkeyVideoFormat(const std::string& name, std::string& error);

}  // namespace host
