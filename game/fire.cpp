// Firing: the shell flies the flight walk with a whole-number vertical
// speed, one step per vertical retrace, and paints where it comes down.
#include "game/fire.h"

#include <cmath>

#include "game/imageset.h"
#include "game/terrain.h"
#include "game/trajectory.h"
#include "raster/quad.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"

namespace game {

namespace {

constexpr uint16_t kTransparent = 0;
constexpr int kSpriteSize = 16;

// The shell on the screen from now until the next retrace begins.
void ShowShell(int16_t sx, int16_t sy) {
  const auto x = static_cast<uint16_t>(sx);
  const auto y = static_cast<uint16_t>(sy);
  vesa::GetImage(x, y, static_cast<uint16_t>(x + kSpriteSize - 1),
                 static_cast<uint16_t>(y + kSpriteSize - 1), ShellBackground);
  vesa::PutImageTransparent(x, y, kTransparent, ShellImage);
  vesa::WaitRetrace();
  vesa::PutImage(x, y, ShellBackground);
}

// A map coordinate rounded to its nearest cell, when that lies in the
// generated area.
bool CellOf(double value, int last, int& cell) {
  const double r = std::nearbyint(value);
  if (!(r >= 0.0 && r <= last)) {
    return false;
  }
  cell = static_cast<int>(r);
  return true;
}

// The crater (or, on sea, a flat patch of sea) in the shape of the cell hit,
// placed at the shell's last screen point. The neighbours are read at the
// rounded px + 1 and py + 1; when any cell read lies outside the generated
// area nothing is painted.
void PaintImpact(const FlightWalk& walk) {
  int ix = 0, iy = 0, jx = 0, jy = 0;
  if (!CellOf(walk.px, kGeneratedX, ix) || !CellOf(walk.py, kGeneratedY, iy) ||
      !CellOf(walk.px + 1, kGeneratedX, jx) || !CellOf(walk.py + 1, kGeneratedY, jy)) {
    return;
  }
  const int h = CellHeight(ix, iy);
  raster::ScreenOffset u{9, static_cast<int16_t>(h - CellHeight(jx, iy))};
  raster::ScreenOffset v{-9, static_cast<int16_t>(7 + h - CellHeight(ix, jy))};
  raster::ScreenOffset uv{1, static_cast<int16_t>(7 + h - CellHeight(jx, jy))};
  const vesa::ImageBlock* texture = &CrashImage;
  uint8_t brightness = 255;
  if (CellTile(ix, iy) == Sea) {
    // Deeper water is darker; the patch lies flat.
    texture = &TileImages[Sea];
    const int level = 128 - 10 * static_cast<int>(std::nearbyint(-h / 10.0));
    brightness = static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    u.dy = 0;
    v.dy = 7;
    uv.dy = 7;
  }
  if (v.dy >= 0 && uv.dy >= 0) {
    raster::DrawShadedQuad(walk.sx, walk.sy, u, v, uv, *texture, brightness);
  }
}

}  // namespace

void FireShell(int16_t tankX, int16_t tankY, double aimCos, double aimSin, double launchSpeed) {
  FlightWalk walk;
  StartWalk(walk, tankX, tankY, RoundTo16(launchSpeed));
  WalkResult result;
  do {
    result = StepWalk(walk, aimCos, aimSin);
    if (result == WalkResult::kEnded) {
      return;  // the shell left the map: no frame, no impact
    }
    // A sprite that would start beyond the drawing area's last column is
    // neither saved, drawn nor restored (as a tank move there is refused):
    // the step only takes its retrace.
    if (walk.sx > 0 && walk.sy > 0 && walk.sx <= vesa::MaxX) {
      ShowShell(walk.sx, walk.sy);
    } else {
      vesa::WaitRetrace();
    }
  } while (result == WalkResult::kFlying);
  PaintImpact(walk);
}

}  // namespace game
