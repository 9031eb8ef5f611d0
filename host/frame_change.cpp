#include "host/frame_change.h"

#include <cstring>

namespace host {

bool FrameChanged(FrameCopy& copy, const uint8_t* first, size_t lineBytes, int lines, size_t pitch,
                  int& firstChanged, int& lastChanged) {
  const size_t total = lineBytes * size_t(lines > 0 ? lines : 0);
  const bool resized = copy.kept.size() != total;
  copy.kept.resize(total);
  firstChanged = lines;
  lastChanged = -1;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* line = first + size_t(y) * pitch;
    uint8_t* kept = copy.kept.data() + size_t(y) * lineBytes;
    if (resized || std::memcmp(kept, line, lineBytes) != 0) {
      std::memcpy(kept, line, lineBytes);
      if (firstChanged > y) firstChanged = y;
      lastChanged = y;
    }
  }
  return lastChanged >= 0 || resized;
}

bool FrameChanged(FrameCopy& copy, const uint8_t* first, size_t lineBytes, int lines, size_t pitch) {
  int firstChanged = 0, lastChanged = 0;
  return FrameChanged(copy, first, lineBytes, lines, pitch, firstChanged, lastChanged);
}

}  // namespace host
