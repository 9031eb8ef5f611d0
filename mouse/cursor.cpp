// The software mouse cursor. The mouse driver calls CursorHandler on every
// movement; it puts back the saved background, saves the background at the
// new place and draws the picture there with black left out.
#include "mouse/cursor.h"

#include <new>

#include "imagefile/imagefile.h"
#include "mouse/mouse.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"

namespace mouse {

rt::ShortString CursorFileName("..\\Curseur.bmp");
uint8_t CursorWidth = 11;
uint8_t CursorHeight = 19;
uint8_t CursorHotX = 0;
uint8_t CursorHotY = 0;
vesa::ImageBlock CursorBack;
vesa::ImageBlock CursorImage;
int16_t CursorX = 0;
int16_t CursorY = 0;
bool CursorActive = false;

namespace {

constexpr uint16_t kSetEventHandler = 0x0C;
constexpr uint16_t kPositionChanged = 1;
// A block lies within one 64 KB segment; its offsets are 16-bit.
constexpr uint32_t kLargestBlock = 65536;

// Top-left pixel of the picture on the screen.
uint16_t PlaceX() { return static_cast<uint16_t>(CursorX - CursorHotX); }
uint16_t PlaceY() { return static_cast<uint16_t>(CursorY - CursorHotY); }

void SaveBackground() {
  const uint16_t x = PlaceX();
  const uint16_t y = PlaceY();
  vesa::GetImage(x, y, static_cast<uint16_t>(x + CursorWidth - 1),
                 static_cast<uint16_t>(y + CursorHeight - 1), CursorBack);
}

// Called by the mouse driver, at interrupt time, with CX x and DX y.
void CursorHandler(const pc::Registers& regs) { CursorMoved(regs.cx, regs.dx); }

}  // namespace

void CursorInit() {
  auto* record = new (rt::GetMem(sizeof(imagefile::BmpRecord), "CursorInit"))
      imagefile::BmpRecord;
  record->FileName = CursorFileName;
  imagefile::ReadBmpHeader(*record);
  CursorWidth = static_cast<uint8_t>(imagefile::BmpWidth(*record));
  CursorHeight = static_cast<uint8_t>(imagefile::BmpHeight(*record));

  // Two bytes a pixel: the cursor works in 15- and 16-bit modes. The size
  // is computed in 32 bits; a picture whose block would not fit in one
  // 64 KB segment cannot be held, the same verdict as a full heap.
  const uint32_t blockBytes =
      vesa::kImageHeaderBytes + uint32_t{CursorWidth} * uint32_t{CursorHeight} * 2;
  if (blockBytes > kLargestBlock) rt::RunError(rt::kHeapOverflow, "CursorInit");

  MouseInit();
  MouseSetXRange(0, vesa::MaxX);
  MouseSetYRange(0, vesa::MaxY);

  const uint16_t right = static_cast<uint16_t>(CursorWidth - 1);
  const uint16_t bottom = static_cast<uint16_t>(CursorHeight - 1);
  CursorBack = vesa::NewImageBlock(blockBytes, "CursorInit");
  vesa::GetImage(0, 0, right, bottom, CursorBack);
  CursorImage = vesa::NewImageBlock(blockBytes, "CursorInit");
  imagefile::LoadBmp(*record, false);
  vesa::GetImage(0, 0, right, bottom, CursorImage);
  record->~BmpRecord();
  rt::FreeMem(record, sizeof(imagefile::BmpRecord));
  vesa::PutImage(0, 0, CursorBack);

  // Position and background first, then the handler: a movement event
  // can come at any moment once it is installed.
  MousePoll();
  CursorX = static_cast<int16_t>(MouseRegs.CX);
  CursorY = static_cast<int16_t>(MouseRegs.DX);
  SaveBackground();
  CursorActive = true;
  pc::Registers regs;
  regs.ax = kSetEventHandler;
  regs.cx = kPositionChanged;
  regs.procedure = CursorHandler;
  pc::Intr(0x33, regs);
}

void CursorHide() {
  CursorActive = false;
  vesa::PutImage(PlaceX(), PlaceY(), CursorBack);
}

void CursorFree() {
  MouseInit();  // the driver's reset removes the handler
  vesa::FreeImageBlock(CursorBack);
  vesa::FreeImageBlock(CursorImage);
  CursorActive = false;
}

void CursorMoved(uint16_t x, uint16_t y) {
  if (!CursorActive) return;
  vesa::PutImage(PlaceX(), PlaceY(), CursorBack);
  CursorX = static_cast<int16_t>(x);
  CursorY = static_cast<int16_t>(y);
  SaveBackground();
  vesa::PutImageTransparent(PlaceX(), PlaceY(), 0, CursorImage);
}

}  // namespace mouse
