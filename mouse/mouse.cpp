// The layer over the mouse driver. Every operation writes its inputs into
// the one register record, raises int 33h through MouseCall and leaves the
// driver's answer in the record until the next operation.
#include "mouse/mouse.h"

#include "platform/pc.h"

namespace mouse {

MouseRegisters MouseRegs;

namespace {

constexpr uint16_t kReset = 0x00;
constexpr uint16_t kShowCursor = 0x01;
constexpr uint16_t kGetPosition = 0x03;
constexpr uint16_t kSetPosition = 0x04;
constexpr uint16_t kSetXRange = 0x07;
constexpr uint16_t kSetYRange = 0x08;
constexpr uint16_t kReadMotion = 0x0B;

void Call(uint16_t function) {
  MouseRegs.AX = function;
  MouseCall();
}

void CallWith(uint16_t function, uint16_t cx, uint16_t dx) {
  MouseRegs.CX = cx;
  MouseRegs.DX = dx;
  Call(function);
}

// Function 03h with BX cleared; the button state comes back in BX.
uint16_t ReadButtons() {
  MouseRegs.BX = 0;
  Call(kGetPosition);
  return MouseRegs.BX;
}

}  // namespace

void MouseCall() {
  pc::Registers regs;
  regs.ax = MouseRegs.AX;
  regs.bx = MouseRegs.BX;
  regs.cx = MouseRegs.CX;
  regs.dx = MouseRegs.DX;
  pc::Intr(0x33, regs);
  MouseRegs.AX = regs.ax;
  MouseRegs.BX = regs.bx;
  MouseRegs.CX = regs.cx;
  MouseRegs.DX = regs.dx;
}

void MouseInit() {
  Call(kReset);
  Call(kShowCursor);
  CallWith(kSetPosition, 320, 96);
}

void MouseSetXRange(uint16_t min, uint16_t max) { CallWith(kSetXRange, min, max); }
void MouseSetYRange(uint16_t min, uint16_t max) { CallWith(kSetYRange, min, max); }
void MouseSetPos(uint16_t x, uint16_t y) { CallWith(kSetPosition, x, y); }

void MousePoll() { ReadButtons(); }
bool MouseAnyButton() { return ReadButtons() != 0; }
bool MouseLeftButton() { return (ReadButtons() & 1) != 0; }

// Bit 1 set and nothing above bit 2: 2, 3, 6 or 7.
bool MouseRightButton() {
  const uint16_t buttons = ReadButtons();
  return (buttons & 2) != 0 && (buttons & ~7u) == 0;
}

void MouseMotion(int16_t& dx, int16_t& dy) {
  Call(kReadMotion);
  dx = static_cast<int16_t>(MouseRegs.CX);
  dy = static_cast<int16_t>(MouseRegs.DX);
}

}  // namespace mouse
