// The writer behind the running recording (host/outputs/video_capture.cpp
// keeps its state and calls these): natively the file is written here
// (host/outputs/video_writer.cpp: the animated PNG by zlib, or the video
// module), on the web page the frames go to the page's writer
// (host/web/web_capture.cpp). One file at a time, between a begin that
// succeeded and the close.
#pragma once

#include <cstdint>
#include <string>

#include "host/outputs/video_capture.h"
#include "platform/emulated/machine.h"

namespace host {

// Begin the file `path` in `format`. False with `error` when it cannot be
// begun; nothing of it is left then.
bool BeginVideoFile(const std::string& path, VideoFormat format, CaptureOrigin origin, std::string& error);
// One retrace's picture. False with `error` when it cannot be kept; the
// file is of no further use then.
bool AddVideoFrame(const machine::Picture& picture, std::string& error);
// The frames in the file so far (retraces that repeat a picture may share one).
uint64_t VideoFileFrames();
// Write the file whole (at least one frame added). False with `error`.
bool EndVideoFile(std::string& error);
// What the summary adds about the written file (", 41 KB"), or "".
std::string VideoFileSize();
// The recording is over, `written` or not: what the writer still holds
// for it goes (a file not written leaves nothing).
void CloseVideoFile(bool written);

}  // namespace host
