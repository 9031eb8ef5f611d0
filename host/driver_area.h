// For the program entries: the drawing area as the system's graphics
// driver keeps it, its current page's (host::Program::drawingArea).
#pragma once

#include <cstdint>

#include "host/host.h"
#include "vesa/framebuffer.h"

namespace host {

inline DrawingArea DriverDrawingArea() {
  return {vesa::PageOrigin, uint32_t{vesa::MaxX} + 1, uint32_t{vesa::MaxY} + 1};
}

}  // namespace host
