// The script's player: the retrace hook that feeds script commands to the
// PC at their retraces, takes the shots, stops a headless run that goes on
// too long after its script, and hands every retrace on to the back-end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "host/scripts/script.h"
#include "platform/emulated/machine.h"

namespace host {

struct PlayerSettings {
  std::string programName;        // for messages
  bool hasScript = false;         // for the message when stopping
  bool stopAfterLinger = true;    // headless runs stop; a window run goes on
  uint32_t linger = 600;
  DrawingArea (*drawingArea)() = nullptr;  // the program's (host::Program)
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

// The longest side of a shot-virtual picture, in pixels.
constexpr uint32_t kMaxVirtualShotSide = 4096;

// The picture a shot takes: what the display shows (at most
// machine::kMaxVisibleWidth x kMaxVisibleHeight), or with `virtualArea`
// the program's drawing area (text mode: the text screen).
void ShotPicture(bool virtualArea, const DrawingArea& area, machine::Picture& picture);

// The exit code of a run that ended with `code`, given whether the program
// ended by itself (rather than the player or the back-end ending it):
// when shots or recordings (`record FILE`) of the script were never
// taken, says so on standard error and gives kExitBadScript (65) in place
// of a 0 -- a picture asked for and missing is no success. Input left
// over (keys, buttons, motion, waits) is dropped without a word, as a PC
// drops keys typed after a program ended.
// Call before StopPlayer.
int CheckScriptEnd(int code, bool programEnded);

}  // namespace host
