// One frame of aiming in tankfield: the work of the main loop's aim step
// between two retraces with the left button held and the mouse turning the
// gun by one degree (trajectory drawn, erased, the aim turned, the tank
// sprite put, the trajectory drawn and erased again), at a low and at the
// highest launch speed. The terrain of the start-up is drawn first and the
// tank stands on its start cell; the web page's program time per aiming
// frame measures the same work.
//
// Before timing, the harness checks that drawing the trajectory changes
// video memory and that erasing it gives the terrain back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "game/render.h"
#include "game/tankfield.h"
#include "game/trajectory.h"
#include "platform/emulated/machine.h"

namespace {

void BM_AimFrame(benchmark::State& state) {
  if (!bench::StartTankfieldScreen(state)) return;
  game::DrawTerrain(0, 0, 119, 70);
  game::tankX = 50;
  game::tankY = 50;
  game::AimState aim{};
  aim.launchSpeed = static_cast<double>(state.range(0));
  game::TurnAim(aim, 0, 0);

  // Azimuth 0: the sprite is not put, so erasing gives back every pixel.
  const auto& memory = machine::VideoMemory();
  const std::vector<uint8_t> before(memory.begin(), memory.begin() + 1560 * 601 * 2);
  game::DrawTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  const bool drawn = std::memcmp(before.data(), memory.data(), before.size()) != 0;
  game::EraseTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  const bool erased = std::memcmp(before.data(), memory.data(), before.size()) == 0;
  if (!drawn || !erased) {
    state.SkipWithError(!drawn ? "the trajectory drew nothing" : "erasing the trajectory left pixels");
    bench::StopTankfieldScreen();
    return;
  }

  for (auto _ : state) {
    game::DrawTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
    game::trailHue = static_cast<uint8_t>(game::trailHue - 2);
    game::EraseTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
    game::TurnAim(aim, 2, 0);
    if (aim.aimSin > 0) game::PutTankSprite(game::tankX, game::tankY);
    game::DrawTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
    if (aim.aimSin < 0) game::PutTankSprite(game::tankX, game::tankY);
    game::EraseTrajectory(game::tankX, game::tankY, aim.aimCos, aim.aimSin, aim.launchSpeed);
  }
  bench::StopTankfieldScreen();
}
BENCHMARK(BM_AimFrame)->ArgName("speed")->Arg(5)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
