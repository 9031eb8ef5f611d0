#include "host/frame_change.h"

#include <cstring>

namespace host {

bool FrameChanged(FrameCopy& copy, const uint8_t* first, size_t lineBytes, int lines, size_t pitch) {
  const size_t total = lineBytes * size_t(lines > 0 ? lines : 0);
  bool changed = copy.kept.size() != total;
  copy.kept.resize(total);
  for (int y = 0; y < lines; ++y) {
    const uint8_t* line = first + size_t(y) * pitch;
    uint8_t* kept = copy.kept.data() + size_t(y) * lineBytes;
    if (changed || std::memcmp(kept, line, lineBytes) != 0) {
      std::memcpy(kept, line, lineBytes);
      changed = true;
    }
  }
  return changed;
}

}  // namespace host
