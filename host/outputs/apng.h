// The animated PNG (APNG) writer of video capture (host/outputs/video_capture.h),
// by zlib: each frame holds only the rectangle that changed since the
// frame before, its unchanged pixels transparent; retraces that show the
// same picture lengthen the delay of the frame shown instead of adding
// one. Frames go to a spool file beside the target as they come; memory
// holds the first frame, the last one and one frame's compressed bytes.
// At the end the file is put together beside the target
// (host/outputs/file_write.h) and renamed over it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"

namespace host {

struct TakenName;  // host/outputs/file_write.h

// One APNG file being written. Fields are the writer's own.
struct ApngStream {
  std::string path;           // the target
  FILE* spool = nullptr;      // frames after the first, as fcTL and fdAT chunks
  int level = 6;              // zlib compression level
  machine::Picture first;     // the first frame (its IDAT is written at the end)
  machine::Picture previous;  // the last frame added
  uint32_t firstDelay = 0;    // retraces the first frame is shown
  // The frame after the first that waits for its delay to be known.
  bool pending = false;
  uint32_t x = 0, y = 0, width = 0, height = 0, delay = 0;
  uint8_t blend = 0;
  std::vector<uint8_t> data;  // its compressed rows
  uint32_t frames = 0;        // distinct frames so far (the first included)
  uint64_t retraces = 0;      // frames added
  uint32_t sequence = 1;      // next chunk sequence number (the first frame's fcTL has 0)
  int canvasWidth = 0, canvasHeight = 0;  // the largest picture so far
  uint64_t spoolBytes = 0;
  std::vector<uint8_t> rows;  // filtered rows, scratch
  std::vector<uint8_t> rgba;  // the frame's pixels, scratch
};

// Start the file `path`; false with `error` when nothing can be made beside it.
bool ApngBegin(ApngStream& stream, const std::string& path, std::string& error, int level = 6);
// One retrace's picture. False with `error` when the spool cannot be
// written; the stream is abandoned then.
bool ApngAddFrame(ApngStream& stream, const machine::Picture& picture, std::string& error);
// Write the file whole (at least one frame must have been added); with
// `over`, over that taken name only (host/outputs/file_write.h). False with
// `error` when it cannot be written; nothing is left then.
bool ApngEnd(ApngStream& stream, std::string& error, const TakenName* over = nullptr);
// Drop the stream and everything it left beside the target.
void ApngAbandon(ApngStream& stream);

}  // namespace host
