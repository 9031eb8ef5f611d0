// The SDL2 window back-end (host::MakeWindowBackend in host/backend.h):
// presents the emulated display at every retrace, turns host keys and mouse
// into PC input, records that input as a script, and paces virtual time to
// the wall clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/backend.h"

namespace host {

// The window back-end itself (the module's entry; host::MakeWindowBackend
// loads the module and calls it).
std::unique_ptr<Backend> MakeSdlWindowBackend(const Options& options, const std::string& title,
                                              std::string& error);

// For tests: called at every retrace of a window back-end, before it reads
// the host's events, with the player's retrace number; a test pushes SDL
// events there to stand for a person at the keyboard and mouse.
using WindowEventSource = void (*)(uint64_t retrace);
void SetWindowEventSource(WindowEventSource source);

}  // namespace host
