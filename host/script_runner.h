// The script's player: the retrace hook that feeds script commands to the
// PC at their retraces, takes the shots, stops a headless run that goes on
// too long after its script, and hands every retrace on to the back-end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/script.h"

namespace host {

struct PlayerSettings {
  std::string programName;        // for messages
  bool hasScript = false;         // for the message when stopping
  bool stopAfterLinger = true;    // headless runs stop; a window run goes on
  uint32_t linger = 600;
};

// Install the player as the PC's retrace hook with these commands.
void StartPlayer(std::vector<ScriptCommand> commands, const PlayerSettings& settings,
                 Backend* backend);
// Remove the hook and forget the script.
void StopPlayer();

// The hook itself (one call per retrace).
void PlayRetrace();

// Retraces the player has seen since StartPlayer (1 during the first).
uint64_t PlayerRetraces();

}  // namespace host
