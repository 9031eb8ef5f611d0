// Helpers shared by the fuzz targets: one scratch folder for the files an
// input becomes, the emulated PC powered on, and the DOS file handles a
// run-time error left open closed again, so that one process can run
// millions of inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/emulated/machine.h"

namespace fuzzing {

// A folder of this process's own, removed at exit.
const std::string& ScratchDir();
// Write `size` bytes as `name` in the scratch folder; aborts when it cannot.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Power the PC on; aborts when the profile cannot be loaded.
void PowerOnOrDie(const machine::Settings& settings);

// A run-time error ends the program without closing its files; close every
// handle DOS may have handed out.
void CloseStrayFiles();

// A capture of real VBE answers (tests/fixtures/vbe/NAME).
std::string VbeCapture(const std::string& name);

// End the run with a crash report that libFuzzer records as a finding.
[[noreturn]] void Finding(const char* what);

}  // namespace fuzzing
