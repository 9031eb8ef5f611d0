// The layer over the mouse driver (software interrupt 33h): one shared
// register record and thin operations on it.
#pragma once

#include <cstdint>

namespace mouse {

struct MouseRegisters {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0;
};

extern MouseRegisters MouseRegs;

void MouseCall();
void MouseInit();
void MouseSetXRange(uint16_t min, uint16_t max);
void MouseSetYRange(uint16_t min, uint16_t max);
void MouseSetPos(uint16_t x, uint16_t y);
void MousePoll();
bool MouseAnyButton();
bool MouseLeftButton();
bool MouseRightButton();
void MouseMotion(int16_t& dx, int16_t& dy);

}  // namespace mouse
