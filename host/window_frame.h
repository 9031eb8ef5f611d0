// How a frame of the emulated display reaches an SDL texture: straight
// from video memory when SDL has a pixel format that matches the mode's
// layout, through the PC's scan-out (8-bit RGB) otherwise.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/machine.h"

namespace host {

struct FrameSource {
  bool direct = false;  // false: convert through machine::ScanOut
  Uint32 format = SDL_PIXELFORMAT_RGB24;  // texture format
  int width = 0;
  int height = 0;
  uint64_t offset = 0;  // direct: first byte of the visible picture in video memory
  int pitch = 0;        // bytes from one line to the next
};

// The SDL format of a direct-colour mode as it lies in memory (0 when SDL
// has none: unusual field positions, 8-bit palette modes, text).
Uint32 DirectFormat(const machine::DisplayState& display);

// Where the visible picture of `display` comes from, given the size of
// video memory. A picture that would run past the end of video memory, or
// a line length SDL cannot take as a pitch, goes through the scan-out.
FrameSource ChooseFrameSource(const machine::DisplayState& display, uint64_t videoBytes);

// The first byte of the visible picture laid out as `source` says, lines
// `source.pitch` bytes apart: in video memory, or in `scanOut` after the
// PC has scanned the display out into it. nullptr when the scan-out does
// not have the size `source` expects (the mode changed in between).
const uint8_t* FramePixels(const FrameSource& source, machine::Picture& scanOut);

}  // namespace host
