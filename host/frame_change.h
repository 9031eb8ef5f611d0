// Whether the picture to show differs from the one shown last: a copy of
// the last picture, compared line by line. Comparing costs far less than
// converting and presenting a frame that did not change, which is most
// frames of a game at rest. Used by the window and the web page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct FrameCopy {
  std::vector<uint8_t> kept;  // lines packed, lineBytes each
};

// `lines` lines of `lineBytes` bytes from `first`, `pitch` bytes apart:
// true when they differ from the copy (or its size differs); the copy
// then holds them.
bool FrameChanged(FrameCopy& copy, const uint8_t* first, size_t lineBytes, int lines, size_t pitch);

// The same, and the first and last line that differ (all lines when the
// copy's size differs; first > last when nothing changed).
bool FrameChanged(FrameCopy& copy, const uint8_t* first, size_t lineBytes, int lines, size_t pitch,
                  int& firstChanged, int& lastChanged);

// Forget the copy: the next picture counts as changed.
inline void ForgetFrame(FrameCopy& copy) { copy.kept.clear(); }

}  // namespace host
