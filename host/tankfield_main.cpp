// The tankfield executable: the terrain game on the emulated PC.
#include <cstdio>
#include <string>

#include "game/tankfield.h"
#include "game/terrain.h"
#include "host/outputs/file_write.h"
#include "host/driver_area.h"
#include "host/host.h"
#include "platform/emulated/machine.h"
#include "vesa/modes.h"

namespace {

std::string dumpTerrainPath;

// The dump is written like a shot (host/outputs/file_write.h): whole or not at
// all, and a dump that cannot be written ends the run with exit code 74,
// as a shot that cannot be written does.
void WriteTerrainDump() {
  std::string error;
  if (!host::WriteFileWhole(dumpTerrainPath, game::terrain, sizeof(game::TerrainMap), error)) {
    std::fprintf(stderr, "tankfield: --dump-terrain: %s\n", error.c_str());
    machine::EndProgram(host::kExitCannotWrite);
  }
}

void RunTankfield() {
  if (!dumpTerrainPath.empty()) game::TerrainGenerated = WriteTerrainDump;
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
        &dumpTerrainPath}},
      host::DriverDrawingArea,
  };
  return host::Run(argc, argv, program);
}
