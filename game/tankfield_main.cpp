// The tankfield executable: the terrain game on the emulated PC.
#include <string>

#include "game/tankfield.h"
#include "game/terrain.h"
#include "host/file_dump.h"
#include "host/host.h"
#include "vesa/modes.h"

namespace {

std::string dumpTerrainPath;

void WriteTerrainDump() { host::WriteHostFile(dumpTerrainPath, game::terrain, sizeof(game::TerrainMap)); }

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
  };
  return host::Run(argc, argv, program);
}
