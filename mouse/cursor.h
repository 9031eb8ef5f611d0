// The software mouse cursor: a picture read from a BMP file, drawn by the
// mouse driver's event handler over the screen, black transparent.
#pragma once

#include <cstdint>

#include "platform/runtime.h"
#include "vesa/imageblock.h"

namespace mouse {

extern rt::ShortString CursorFileName;  // "..\Curseur.bmp" until set
extern uint8_t CursorWidth;
extern uint8_t CursorHeight;
extern uint8_t CursorHotX;
extern uint8_t CursorHotY;
extern vesa::ImageBlock CursorBack;
extern vesa::ImageBlock CursorImage;
extern int16_t CursorX;
extern int16_t CursorY;
extern bool CursorActive;

void CursorInit();
void CursorHide();
void CursorFree();
void CursorMoved(uint16_t x, uint16_t y);

}  // namespace mouse
