// How a frame of the emulated display reaches an SDL texture: straight
// from video memory when SDL has a pixel format that matches the mode's
// layout, through the PC's scan-out (8-bit RGB) otherwise.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/emulated/machine.h"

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

// ----------------------------------------------------------- placement

// Where a picture of picW x picH goes in an output of outW x outH pixels:
// the largest whole-number scale that fits, centred, black around it
// (crisp pixels, all columns equally wide); with `stretch`, or when the
// picture does not fit even at scale 1, as large as fits with the
// picture's shape kept (scale 0: not a whole number).
struct Placement {
  int scale = 1;
  SDL_Rect rect{0, 0, 0, 0};  // within the output
};
Placement PlacePicture(int outW, int outH, int picW, int picH, bool stretch);

// A window's picture of picW x picH in a room of roomW x roomH (the
// desktop's work area less the window's frame): `wanted` times the picture
// (0: the largest whole number that fits), lowered to the largest that
// fits; when the picture does not fit even once, as large as fits with its
// shape kept (scale 0). A room of nothing known takes the wanted scale, 1
// at least.
struct WindowFit {
  int scale = 1;  // 0: scaled down to fit
  int width = 0, height = 0;
};
WindowFit FitWindow(int wanted, int roomW, int roomH, int picW, int picH);

// `window` moved as little as it takes to lie inside `room`; one larger
// than the room lies at its top left corner (a title bar stays reachable).
SDL_Rect KeepInRoom(SDL_Rect window, const SDL_Rect& room);

// `lines` lines of `width` pixels of `bytesPerPixel` bytes, `srcPitch`
// bytes apart, each pixel repeated `scale` times across and each line
// `scale` times down, written from `dst` on, `dstPitch` bytes a line.
void ScaleLines(const uint8_t* src, int srcPitch, int width, int lines, int bytesPerPixel, int scale,
                uint8_t* dst, int dstPitch);

// ------------------------------------------------- drawing to a surface

// The window's own drawing where no graphics processor is there to do
// it: the frame converted to the window surface's format and scaled by a
// whole number by us, only the lines that changed. SDL's software
// renderer would convert and stretch every pixel of every frame through
// its generic blitter instead.
struct SurfaceFrame {
  std::vector<uint8_t> converted;  // lines in the surface's format, before scaling
  // 15- and 16-bit pixels to a 32-bit surface: every value converted once
  // by SDL, then looked up.
  std::vector<uint32_t> lookup;
  Uint32 lookupFrom = 0, lookupTo = 0;
  // The same as a high-byte and a low-byte table or'ed, where that gives
  // every value alike.
  bool split = false;
  uint32_t high[256] = {}, low[256] = {};
  std::vector<uint32_t> line;  // one scaled line
  SDL_Surface* stretched = nullptr;  // the whole picture, for a stretched placement
  Placement placement;
};

void FreeSurfaceFrame(SurfaceFrame& frame);

// Draw lines firstLine..lastLine of the picture at `pixels` (laid out as
// `source` says) into `surface` as `placement` puts it; `whole` clears the
// surface first and draws every line. Appends the surface rectangles that
// changed to `changed`; false when SDL cannot convert the format.
bool DrawToSurface(SurfaceFrame& frame, const FrameSource& source, const uint8_t* pixels,
                   int firstLine, int lastLine, bool whole, SDL_Surface* surface,
                   std::vector<SDL_Rect>& changed);

}  // namespace host
