// The hlstest executable of the DOS build (platform/dos): the driver's
// start-up and the main routine, as DOS starts it.
#include "hlstest/hlstest.h"
#include "platform/dos/dos.h"
#include "vesa/modes.h"

void dos::DosProgram() {
  vesa::InitDriver();
  hlstest::HlsTestMain();
}
