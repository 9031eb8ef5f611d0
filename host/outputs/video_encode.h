// Video captures as video files that video sites and chat programs take:
// H.264 in MP4 (.mp4) or VP9 in WebM (.webm), encoded by Debian's FFmpeg
// libraries (libavcodec with libx264 or libvpx, libavformat, libswscale)
// at 60 frames a second, one frame a retrace, in yuv420p, the pixel
// format every player plays. The video is lossy: colours are carried at
// half resolution and the picture is compressed; the animated PNG
// (host/outputs/video_capture.h) stays the lossless default.
//
// The encoder is a module of its own (libtankfield-video.so, built from
// host/outputs/video_encode.cpp when the FFmpeg libraries are there at build
// time), loaded at the first such recording: a run that records none
// loads none of FFmpeg's libraries.
//
// A video has one size, the first picture's (rounded up to even numbers
// of pixels); a picture of another size (a mode set) is scaled to fit in
// it, its shape kept, black around it. The file is written as the APNG is:
// into a scratch file beside the target, then whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "host/outputs/file_write.h"
#include "host/outputs/video_capture.h"
#include "platform/emulated/machine.h"

namespace host {

// One recording being encoded (the animated PNG in host/outputs/video_capture.cpp,
// .mp4 and .webm in the module); dropping it abandons the file.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // One retrace's picture. False with `error` when it cannot be encoded or
  // written; the encoder is of no further use then.
  virtual bool AddFrame(const machine::Picture& picture, std::string& error) = 0;
  // Finish the video and write the file whole (at least one frame must
  // have been added), over `taken` only where the name was taken at the
  // start (host/outputs/file_write.h). False with `error`; nothing is left then.
  virtual bool End(const TakenName* taken, std::string& error) = 0;
  // The frames in the file so far (the animated PNG makes one of the
  // retraces that repeat a picture; a video has one a retrace).
  virtual uint64_t Frames() const = 0;
};

// How hard the encoder works: a script's recordings at a slower preset
// (smaller files), the window's hotkey in real time beside the play.
enum class EncodeSpeed { kCareful, kRealTime };

// Begin a video in `format` (kMp4 or kWebm) into `path`. nullptr with
// `error` when this build has no encoder, the module is missing or of
// another build, or `path` cannot be written.
std::unique_ptr<VideoEncoder> BeginVideoEncoding(const std::string& path, VideoFormat format,
                                                 EncodeSpeed speed, std::string& error);

constexpr const char* kVideoModuleName = "libtankfield-video.so";

}  // namespace host
