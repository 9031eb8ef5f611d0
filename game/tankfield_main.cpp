// The tankfield executable: the terrain game on the emulated PC.
#include "game/tankfield.h"
#include "host/host.h"
#include "vesa/modes.h"

namespace {

void RunTankfield() {
  vesa::InitDriver();
  game::TankfieldProgram();
}

}  // namespace

int main(int argc, char** argv) {
  const host::Program program{
      "tankfield",
      "1.0.0",
      RunTankfield,
      {{"dump-terrain", "FILE",
        "write the generated terrain map (121 x 151 cells of height and tile, x-major) to FILE",
        &game::dumpTerrainPath}},
  };
  return host::Run(argc, argv, program);
}
