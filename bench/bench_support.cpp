#include "bench/bench_support.h"

#include "game/imageset.h"
#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "vesa/framebuffer.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace bench {

std::string DataDir() { return TANKFIELD_DATA_DIR; }
std::string BinaryDir() { return TANKFIELD_BINARY_DIR; }

bool PowerOnDriver(benchmark::State& state) {
  machine::Settings settings;
  settings.dataDir = DataDir();
  settings.fixedSeed = true;
  settings.seed = kSeed;
  std::string error;
  if (!machine::PowerOn(settings, error)) {
    state.SkipWithError(("power-on failed: " + error).c_str());
    return false;
  }
  machine::SetRetraceHook(nullptr);
  vesa::InitDriver();
  return true;
}

bool StartTankfieldScreen(benchmark::State& state) {
  if (!PowerOnDriver(state)) return false;
  pc::Randomize();
  if (!vesa::SetMode(0x111, false)) {
    state.SkipWithError("mode 111h could not be set");
    return false;
  }
  vesa::MaxY = 600;
  game::LoadImageSet();
  if (vesa::SetScanLineLength(1560) != 1560) {
    state.SkipWithError("the 1560-pixel scan line was refused");
    return false;
  }
  vesa::ClearScreen(0, 0, 0);
  game::GenerateTerrain();
  return true;
}

void StopTankfieldScreen() {
  game::ReleaseTerrain();
  game::ReleaseImageSet();
}

}  // namespace bench
