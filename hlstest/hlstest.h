// hlstest ("TEST HLS"): every direct-colour VESA mode from 110h to 11Bh
// that the adapter offers, each with a 256 x 256 field of all hues and
// lightnesses, and for the point under the mouse its coordinates and a
// column of all saturations. A click goes on to the next mode.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

namespace hlstest {

// The one-line instruction, in code page 437 (e acute is byte 82h).
extern const rt::ShortString Instruction;
extern const rt::ShortString Title;

// Where the marker was last drawn and the colour of the pixel under it.
extern uint16_t PointerX;
extern uint16_t PointerY;
extern uint8_t SavedRed;
extern uint8_t SavedGreen;
extern uint8_t SavedBlue;
// The coordinate texts last drawn.
extern rt::ShortString XText;
extern rt::ShortString YText;

// The main routine: seeds the generator and visits the modes; ends in
// text mode. The driver has been started before.
void HlsTestMain();

// One mode's screen: mode set, drawing page 0, title, instruction, frames
// and the HLS field.
void DrawModeScreen(uint16_t mode);
// Resets the mouse, limits it to the field, notes the pixel under the
// pointer and puts the pointer at the field's top left.
void StartPointer();
// Follows the pointer until a button is down.
void TrackPointer();
// The pointer has moved: marker, coordinate texts and saturation column.
void UpdatePointer();
// Flips to page 1 until a button is down, then back to page 0.
void LeaveMode();
// Waits until no button is down.
void WaitButtonsUp();

}  // namespace hlstest
