// The tankfield program: start-up, the polling main loop (scrolling,
// aiming, keys), the tank's moves and shut-down.
#include "game/tankfield.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/fire.h"
#include "game/imageset.h"
#include "game/render.h"
#include "game/terrain.h"
#include "game/trajectory.h"
#include "mouse/cursor.h"
#include "mouse/mouse.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace game {

int16_t tankX = 0;
int16_t tankY = 0;
uint8_t trailHue = 0;
std::string dumpTerrainPath;

namespace {

constexpr uint16_t kGameMode = 0x111;  // 640 x 480, 65,536 colours
constexpr uint16_t kLastRow = 600;     // the drawing area has rows 0 to 600
constexpr int16_t kStartX = 50;
constexpr int16_t kStartY = 50;
constexpr uint8_t kKeyEsc = 27;
constexpr uint8_t kKeyFire = '5';
constexpr double kMinSpeed = 1.0;
constexpr double kMaxSpeed = 30.0;

void WriteTerrainDump() {
  if (FILE* file = std::fopen(dumpTerrainPath.c_str(), "wb")) {
    std::fwrite(terrain, sizeof(TerrainMap), 1, file);
    std::fclose(file);
  }
}

// The 16 x 16 place of the tank sprite on its cell, saved before the tank
// is first drawn.
void SaveTankBackground() {
  const int16_t sx = ProjectX(tankX, tankY);
  const int16_t sy = ProjectY(tankX, tankY);
  vesa::GetImage(static_cast<uint16_t>(sx - 8), static_cast<uint16_t>(sy - 15),
                 static_cast<uint16_t>(sx + 7), static_cast<uint16_t>(sy), TankBackground);
}

void StartUp() {
  projection.dxPerX = 10;
  projection.dyPerY = 7;
  projection.dxPerY = 8;
  projection.originX = static_cast<int16_t>(projection.dxPerY * 70);
  projection.originY = 70;
  tankX = kStartX;
  tankY = kStartY;

  pc::Randomize();
  vesa::SetMode(kGameMode, false);
  mouse::CursorFileName.Assign("Curseur.bmp");
  mouse::CursorInit();
  mouse::CursorHide();
  vesa::MaxY = kLastRow;
  LoadImageSet();
  vesa::SetScanLineLength(
      static_cast<uint16_t>(projection.dxPerX * 100 + projection.originX));
  vesa::ClearScreen(0, 0, 0);
  GenerateTerrain();
  if (!dumpTerrainPath.empty()) {
    WriteTerrainDump();
  }
  DrawTerrain(0, 0, 119, 70);
  SaveTankBackground();
}

void ShutDown() {
  ReleaseTerrain();
  ReleaseImageSet();
  mouse::CursorFree();
  vesa::TextMode();
}

// Right button: the mouse motion moves the display start.
void ScrollStep() {
  if (!mouse::MouseRightButton()) {
    return;
  }
  int16_t dx = 0;
  int16_t dy = 0;
  mouse::MouseMotion(dx, dy);
  if (dx == 0 && dy == 0) {
    return;
  }
  const uint16_t column = ScrollTarget(vesa::DisplayX, dx, vesa::MaxX, vesa::XRes);
  const uint16_t row = ScrollTarget(vesa::DisplayY, dy, vesa::MaxY, vesa::YRes);
  if (!mouse::MouseLeftButton()) {
    vesa::WaitRetrace();
  }
  vesa::SetDisplayStart(column, row);
}

// Left button: show the trajectory, turn the gun, show it again.
void AimStep(AimState& aim) {
  if (!mouse::MouseLeftButton()) {
    return;
  }
  DrawTrajectory(tankX, tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  trailHue = static_cast<uint8_t>(trailHue - 2);
  int16_t dx = 0;
  int16_t dy = 0;
  if (mouse::MouseRightButton()) {
    mouse::MouseMotion(dx, dy);  // already used for scrolling
  }
  mouse::MouseMotion(dx, dy);
  EraseTrajectory(tankX, tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  TurnAim(aim, dx, dy);
  // The sprite goes over the trajectory when the gun points away from the
  // viewer, under it when the gun points towards the viewer.
  if (aim.aimSin > 0) {
    PutTankSprite(tankX, tankY);
  }
  DrawTrajectory(tankX, tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  if (aim.aimSin < 0) {
    PutTankSprite(tankX, tankY);
  }
  vesa::WaitRetrace();
  EraseTrajectory(tankX, tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
}

}  // namespace

void TurnAim(AimState& aim, int16_t dx, int16_t dy) {
  const auto turn = static_cast<int16_t>(std::nearbyint(dx / 2.0));
  aim.aimAzimuth = static_cast<int16_t>(aim.aimAzimuth + turn);
  aim.launchSpeed += dy / 4.0;
  if (aim.launchSpeed > kMaxSpeed) {
    aim.launchSpeed = kMaxSpeed;
  }
  if (aim.launchSpeed < kMinSpeed) {
    aim.launchSpeed = kMinSpeed;
  }
  const double angle = aim.aimAzimuth / 180.0 * std::numbers::pi;
  aim.aimCos = std::cos(angle);
  aim.aimSin = std::sin(angle);
}

uint16_t ScrollTarget(uint16_t start, int16_t delta, uint16_t last, uint16_t visible) {
  const int32_t limit = static_cast<int32_t>(last) - visible;
  int32_t position = static_cast<int32_t>(start) + delta;
  if (position < 0) {
    position = 0;
  }
  if (position > limit) {
    position = limit;
  }
  // A virtual screen narrower than the display leaves no room to scroll.
  if (position < 0) {
    position = 0;
  }
  return static_cast<uint16_t>(position);
}

bool MoveTarget(uint8_t key, int16_t& x, int16_t& y) {
  switch (key) {
    case '6': x = static_cast<int16_t>(x + 1); return true;
    case '4': x = static_cast<int16_t>(x - 1); return true;
    case '2': y = static_cast<int16_t>(y + 1); return true;
    case '8': y = static_cast<int16_t>(y - 1); return true;
    default: return false;
  }
}

bool TankMayEnter(int16_t x, int16_t y) {
  // Inside the generated area (the cell's drawing reads x + 1 and y + 1)
  // with the whole sprite on the virtual screen.
  if (!TankCellAllowed(x, y)) {
    return false;
  }
  const uint8_t tile = CellTile(x, y);
  return tile != Sea && tile != Tree;
}

void MoveTank(uint8_t key) {
  EraseTank(tankX, tankY);
  int16_t x = tankX;
  int16_t y = tankY;
  if (MoveTarget(key, x, y) && TankMayEnter(x, y)) {
    tankX = x;
    tankY = y;
  }
  DrawTank(tankX, tankY);
}

void TankfieldMain() {
  StartUp();
  AimState aim{};
  uint8_t lastKey = 0;
  do {
    ScrollStep();
    AimStep(aim);
    if (!mouse::MouseAnyButton()) {
      int16_t dx = 0;
      int16_t dy = 0;
      mouse::MouseMotion(dx, dy);  // motion without a button moves nothing
    }
    if (pc::KeyPressed()) {
      lastKey = pc::ReadKey();
      switch (lastKey) {
        case kKeyFire:
          FireShell(tankX, tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
          break;
        case '2':
        case '4':
        case '6':
        case '8':
          MoveTank(lastKey);
          break;
        default:  // any other key does nothing
          break;
      }
    }
  } while (lastKey != kKeyEsc);
  ShutDown();
}

int TankfieldProgram() {
  TankfieldMain();
  pc::ReadKey();
  return 0;
}

}  // namespace game
