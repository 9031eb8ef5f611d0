#include "host/scripts/script_runner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/outputs/png.h"
#include "host/outputs/video_capture.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

std::vector<ScriptCommand> commands;
size_t nextCommand = 0;
PlayerSettings settings;
Backend* backend = nullptr;
uint64_t retrace = 0;        // retraces seen, the current one included
uint64_t resumeAt = 1;       // retrace at which the next command may run
uint64_t scriptEndedAt = 0;  // 0 while commands remain
uint16_t buttons = 0;
uint64_t keyWaitingSince = 0;  // retrace at which a key found the BIOS buffer full; 0: none waits

bool stoppedByPlayer = false;

[[noreturn]] void StopProgram(int code) {
  stoppedByPlayer = true;
  machine::EndProgram(code);
}

void TakeShot(const ScriptCommand& command) {
  machine::Picture picture;
  // Without the program's own area: all of video memory from its start,
  // as wide as a logical line (ShotPicture cuts it to what memory holds).
  const DrawingArea area = settings.drawingArea ? settings.drawingArea()
                                                : DrawingArea{0, kMaxVirtualShotSide, kMaxVirtualShotSide};
  ShotPicture(command.kind == CommandKind::kShotVirtual, area, picture);
  std::string error;
  if (!WritePng(command.file, picture, error)) {
    std::fprintf(stderr, "%s: script line %d: %s\n", settings.programName.c_str(), command.line,
                 error.c_str());
    StopProgram(kExitCannotWrite);
  }
}

// `record FILE` and `record stop`: a recording that cannot be begun or
// written stops the program as a shot does.
void Record(const ScriptCommand& command) {
  std::string error;
  const bool done = command.kind == CommandKind::kRecord
                        ? StartVideoCapture(command.file, CaptureOrigin::kScript, error)
                        : StopVideoCapture(error);
  if (!done) {
    std::fprintf(stderr, "%s: script line %d: %s\n", settings.programName.c_str(), command.line,
                 error.c_str());
    StopProgram(kExitCannotWrite);
  }
}

// This retrace's picture into the running recording. A failed recording
// begun by the script stops a headless run; the window shows the failure.
void CaptureFrame() {
  std::string error;
  CaptureOrigin origin = CaptureOrigin::kScript;
  if (CaptureRetrace(error, origin)) return;
  std::fprintf(stderr, "%s: recording: %s\n", settings.programName.c_str(), error.c_str());
  if (origin == CaptureOrigin::kScript && settings.stopAfterLinger) StopProgram(kExitCannotWrite);
}

// A key that finds the BIOS keyboard buffer full (15 keys) waits for the
// program to read one, and the script waits with it, as the window's keys
// do: a fast typist's recording replays whole. A headless run whose
// program reads no key for the linger time stops as a run that lingers.
bool PushScriptKey(const ScriptCommand& command) {
  if (machine::PushKey(command.character, command.scanCode)) {
    keyWaitingSince = 0;
    return true;
  }
  if (keyWaitingSince == 0) keyWaitingSince = retrace;
  if (settings.stopAfterLinger && retrace - keyWaitingSince >= settings.linger) {
    std::fprintf(stderr, "%s: script line %d: the key waited %u retraces for room in the keyboard buffer; stopped\n",
                 settings.programName.c_str(), command.line, settings.linger);
    StopProgram(kExitLingered);
  }
  return false;
}

void Execute(const ScriptCommand& command) {
  switch (command.kind) {
    case CommandKind::kWait:
    case CommandKind::kKey:  // PushScriptKey
      break;
    case CommandKind::kPress:
      buttons = static_cast<uint16_t>(buttons | command.button);
      machine::SetMouseButtons(buttons);
      break;
    case CommandKind::kRelease:
      buttons = static_cast<uint16_t>(buttons & ~command.button);
      machine::SetMouseButtons(buttons);
      break;
    case CommandKind::kMove:
      machine::MoveMouse(command.dx, command.dy);
      break;
    case CommandKind::kShot:
    case CommandKind::kShotVirtual:
      TakeShot(command);
      break;
    case CommandKind::kRecord:
    case CommandKind::kRecordStop:
      Record(command);
      break;
    case CommandKind::kSeed:
      break;  // taken at power-on
  }
}

// Run the commands due at this retrace: up to the next wait that takes
// time, or to the end of the script.
void RunDueCommands() {
  if (retrace < resumeAt || scriptEndedAt != 0) return;
  while (nextCommand < commands.size()) {
    const ScriptCommand& command = commands[nextCommand++];
    if (command.kind == CommandKind::kWait) {
      if (command.count == 0) continue;
      resumeAt = retrace + command.count;
      return;
    }
    if (command.kind == CommandKind::kKey && !PushScriptKey(command)) {
      --nextCommand;  // again at the next retrace
      return;
    }
    Execute(command);
  }
  scriptEndedAt = retrace;
}

}  // namespace

void StartPlayer(std::vector<ScriptCommand> script, const PlayerSettings& playerSettings,
                 Backend* playerBackend) {
  commands = std::move(script);
  nextCommand = 0;
  settings = playerSettings;
  backend = playerBackend;
  retrace = 0;
  resumeAt = 1;
  scriptEndedAt = 0;
  buttons = 0;
  keyWaitingSince = 0;
  stoppedByPlayer = false;
  machine::SetRetraceHook(PlayRetrace);
}

void StopPlayer() {
  machine::SetRetraceHook(nullptr);
  commands.clear();
  backend = nullptr;
}

void ShotPicture(bool virtualArea, const DrawingArea& area, machine::Picture& picture) {
  const machine::DisplayState display = machine::Display();
  if (virtualArea && !display.textMode) {
    // The program's drawing area, whatever part of it is shown,
    // as far as video memory holds it (a line of the logical scan-line
    // length, the lines below the page origin) and at most
    // kMaxVirtualShotSide pixels a side: a driver that believed a capture's
    // YResolution 0 has a drawing area 65,536 lines high.
    const uint64_t lineBytes = display.lineBytes;
    const uint64_t linePixels = display.bytesPerPixel ? lineBytes / display.bytesPerPixel : lineBytes * 8;
    const uint64_t memoryLines = lineBytes ? machine::VideoMemoryBytes() / lineBytes : 0;
    const uint64_t linesLeft = memoryLines > area.firstLine ? memoryLines - area.firstLine : 0;
    const uint64_t width = std::min<uint64_t>({area.width, linePixels, kMaxVirtualShotSide});
    const uint64_t height = std::min<uint64_t>({area.height, linesLeft, kMaxVirtualShotSide});
    machine::ScanOutArea(picture, area.firstLine, uint32_t(width), uint32_t(height));
  } else {
    machine::ScanOut(picture);
  }
}

uint64_t PlayerRetraces() { return retrace; }

int CheckScriptEnd(int code, bool programEnded) {
  if (!programEnded || stoppedByPlayer) return code;
  size_t shots = 0, recordings = 0;
  const ScriptCommand* first = nullptr;
  for (size_t i = nextCommand; i < commands.size(); ++i) {
    // Input the program never asked for is dropped, as a PC drops keys
    // typed after a program has ended; a picture or a recording asked for
    // is missing.
    const CommandKind kind = commands[i].kind;
    if (kind == CommandKind::kShot || kind == CommandKind::kShotVirtual) {
      ++shots;
    } else if (kind == CommandKind::kRecord) {
      ++recordings;
    } else {
      continue;
    }
    if (first == nullptr) first = &commands[i];
  }
  if (first == nullptr) return code;
  auto count = [](size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  const std::string missing = shots == 0        ? count(recordings, "recording")
                              : recordings == 0 ? count(shots, "shot")
                                                : count(shots, "shot") + " and " + count(recordings, "recording");
  std::fprintf(stderr, "%s: the program ended at retrace %llu with %s of the script not taken (from line %d)\n",
               settings.programName.c_str(), static_cast<unsigned long long>(retrace), missing.c_str(),
               first->line);
  return code == 0 ? kExitBadScript : code;
}

void PlayRetrace() {
  ++retrace;
  RunDueCommands();
  CaptureFrame();
  if (settings.stopAfterLinger && scriptEndedAt != 0 &&
      retrace >= scriptEndedAt + settings.linger) {
    std::fprintf(stderr, "%s: still running %u retraces after %s; stopped\n",
                 settings.programName.c_str(), settings.linger,
                 settings.hasScript ? "the script ended" : "start (no script)");
    StopProgram(kExitLingered);
  }
  if (backend) backend->Retrace();
}

}  // namespace host
