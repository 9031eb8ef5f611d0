// Shared set-up of the benchmarks: a powered-on PC with the driver started,
// and the tankfield screen up to the point where the terrain is drawn.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench {

// The seed of every benchmark that draws the terrain.
constexpr uint32_t kSeed = 1;

// Power on (bundled pictures as the DOS directory, fixed seed) and start
// the driver. False, with the benchmark skipped, when the PC cannot start.
bool PowerOnDriver(benchmark::State& state);

// Mode 111h with the tankfield virtual screen of 1560 x 601 pixels, the
// image set loaded, the screen cleared and the terrain generated: the
// state of tankfield's start-up right before DrawTerrain(0, 0, 119, 70).
bool StartTankfieldScreen(benchmark::State& state);
// Frees the terrain and the image set again.
void StopTankfieldScreen();

std::string DataDir();
std::string BinaryDir();

}  // namespace bench
