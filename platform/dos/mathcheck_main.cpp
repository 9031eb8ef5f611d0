// MATHCHK.EXE, a check of the DOS build (not one of the programs): writes
// sin and cos of every argument the programs use (trig_arguments.h) to
// TRIG.BIN in the current folder, 8 + 8 bytes each, for comparison with
// the host library's values (tools/sincostable values).
#include <cmath>

#include "platform/dos/dos.h"
#include "platform/dos/hooks.h"
#include "platform/dos/trig_arguments.h"
#include "platform/pc.h"

void dos::DosProgram() {
  uint16_t handle = 0;
  if (Create("TRIG.BIN", handle) != pc::kDosOk) pc::DosExit(1);
  static double buffer[2 * 256];
  unsigned n = 0;
  trig::ForEachArgument([&](double a) {
    buffer[n++] = std::sin(a);
    buffer[n++] = std::cos(a);
    if (n == sizeof buffer / sizeof buffer[0]) {
      Write(handle, buffer, sizeof buffer);
      n = 0;
    }
  });
  if (n > 0) Write(handle, buffer, uint16_t(n * sizeof buffer[0]));
  pc::DosClose(handle);
}
