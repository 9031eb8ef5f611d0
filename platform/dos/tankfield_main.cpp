// The tankfield executable of the DOS build (platform/dos): the driver's
// start-up and the program, as DOS starts it.
#include "game/tankfield.h"
#include "platform/dos/dos.h"
#include "vesa/modes.h"

void dos::DosProgram() {
  vesa::InitDriver();
  game::TankfieldProgram();
}
