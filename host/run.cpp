// host::Run: the program run on the emulated PC, in its steps: the
// options (and the settings file, the script), the PC powered on, the
// back-end, the outputs started, the program run, and the one end of a
// run (host/run_end.cpp).
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "host/backend.h"
#include "host/ending_signals.h"
#include "host/host.h"
#include "host/outputs/file_write.h"
#include "host/outputs/input_recording.h"
#include "host/outputs/video_capture.h"
#include "host/outputs/video_dump.h"
#include "host/run.h"
#include "host/scripts/options.h"
#include "host/scripts/script.h"
#include "host/scripts/script_runner.h"
#include "host/scripts/settings.h"
#include "platform/emulated/machine.h"

namespace host {

RunState::~RunState() {
#ifndef __EMSCRIPTEN__
  if (signalsCaught) RestoreEndingSignals();
#endif
  ForgetInputs();
}

namespace {

// A step's outcome: nothing when the run goes on, else the exit code it
// ends with.
using Ending = std::optional<int>;

// --help and --version: their output is all they do, so output that
// cannot be written (a full disk, /dev/full, a closed pipe) is a failure.
int FlushedStdout(const char* name) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write the output\n", name);
  return kExitCannotWrite;
}

// A word as the shell reads it back: as it stands when it holds only
// characters the shell takes literally, otherwise in single quotes.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (unsigned char c : word) {
    plain = plain && (std::isalnum(c) || std::strchr("_./:=,+-@%", c) != nullptr);
  }
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The options besides the seed that change what the PC does, as given,
// for a recording's first line. A name with a control character (a line
// end would end the comment there) is left out and said so.
std::string OptionsOfThePc(const Options& options) {
  std::string out;
  auto add = [&](const char* option, const std::string& value) {
    bool printable = true;
    for (unsigned char c : value) printable = printable && c >= 0x20 && c != 0x7F;
    out += std::string(" --") + option + " " + (printable ? ShellWord(value) : "(a name with control characters)");
  };
  if (options.adapter != "default") add("adapter", options.adapter);
  if (options.heapBytes != Options{}.heapBytes) add("heap", std::to_string(options.heapBytes));
  if (!options.dataDir.empty()) add("data", options.dataDir);
  return out;
}

// The command line, then what it names: the user's settings file under it
// (a window run), the whole script, read before the program starts, and
// the seed.
Ending ReadTheOptions(int argc, char** argv, RunState& run) {
  const Program& program = run.program;
  const char* name = program.name.c_str();
  Options& options = run.options;
  std::string error;
  switch (ParseOptions(argc, argv, program, options, error)) {
    case ParseResult::kHelp:
#ifndef __EMSCRIPTEN__
      std::fputs(Usage(program).c_str(), stdout);
#endif
      return FlushedStdout(name);
    case ParseResult::kVersion:
      std::printf("%s %s\n", name, program.version.c_str());
      return FlushedStdout(name);
    case ParseResult::kError:
      std::fprintf(stderr, "%s: %s\n(see %s --help)\n", name, error.c_str(), name);
      return kExitBadOption;
    case ParseResult::kCannotOpen:
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return kExitCannotOpen;
    case ParseResult::kRun:
      break;
  }

#ifndef __EMSCRIPTEN__
  // A window run takes the user's settings file under what the command
  // line gave (host/scripts/settings.h), before anything reads the options: the
  // back-end its scale and capture folder, the hotkey its video format.
  if (!options.headless) LoadSettings(program.name, options);
#endif

  if (!options.scriptFile.empty()) {
    bool readable = false;
    if (!LoadScript(options.scriptFile, run.commands, readable, error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return readable ? kExitBadScript : kExitCannotOpen;
    }
  }

  // A script's `seed N` fixes the seed unless --seed did. A recording of
  // the play must name the seed, so without one it is drawn from the clock
  // now, as the PC would when the program asks for it.
  if (!options.fixedSeed) options.fixedSeed = ScriptSeed(run.commands, options.seed);
  if (!options.recordFile.empty() && !options.fixedSeed) {
    options.seed = machine::SeedFromClock();
    options.fixedSeed = true;
  }
  return std::nullopt;
}

// The PC as the options make it; then no output may replace what the run
// reads (host/outputs/file_write.h): a shot or recording of the script
// that would is refused before the run.
Ending PowerOnThePc(RunState& run) {
  const char* name = run.program.name.c_str();
  Options& options = run.options;
  machine::Settings& settings = run.settings;
  settings.adapter = options.adapter;
  settings.adapterCapture = std::move(options.adapterCapture);
  settings.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  settings.heapLimit = options.heapBytes;
  settings.fixedSeed = options.fixedSeed;
  settings.seed = options.seed;
  std::string error;
  if (!machine::PowerOn(settings, error)) {
    std::fprintf(stderr, "%s: bad adapter %s: %s\n", name, EchoName(settings.adapter).c_str(), error.c_str());
    return kExitBadOption;
  }

  ProtectInput(options.scriptFile, "the script");
  if (!settings.adapterCapture.empty()) ProtectInput(options.adapter, "the adapter capture");
  for (const ScriptCommand& command : run.commands) {
    if (command.kind != CommandKind::kShot && command.kind != CommandKind::kShotVirtual &&
        command.kind != CommandKind::kRecord) {
      continue;
    }
    std::string why;
    if (ReplacesAnInput(command.file, why)) {
      std::fprintf(stderr, "%s: script line %d: %s\n", name, command.line,
                   CannotWrite(command.file, why).c_str());
      return kExitBadScript;
    }
  }
  return std::nullopt;
}

// The headless back-end or the window (nullptr when none can be opened,
// said why).
std::unique_ptr<Backend> OpenTheBackend(RunState& run) {
  std::unique_ptr<Backend> backend;
  if (run.options.headless) {
    backend = MakeHeadlessBackend();
  } else {
    std::string error;
    backend = MakeWindowBackend(run.options, run.program.name, error);
    if (!backend) {
      std::fprintf(stderr, "%s: cannot open a window: %s\n(run with --headless to go without one)\n",
                   run.program.name.c_str(), error.c_str());
    }
  }
  run.backend = backend.get();
  return backend;
}

// Everything the run writes as it goes, and the script's player.
Ending StartOutputs(RunState& run) {
  const Program& program = run.program;
  const char* name = program.name.c_str();
  Options& options = run.options;
  std::string error;
#ifndef __EMSCRIPTEN__
  // From here on an ending signal stops the run at the next retrace, and
  // everything being written is finished (host/ending_signals.h). (A page
  // gets no signals.)
  CatchEndingSignals({RecordFileOnSignal, VideoCaptureOnSignal});
  run.signalsCaught = true;
#endif

  // A recording is written as the play goes (host/outputs/input_recording.h).
  if (!options.recordFile.empty() &&
      !OpenRecordFile(options.recordFile,
                      RecordingHeader(program.name, options.seed, OptionsOfThePc(options)), error)) {
    std::fprintf(stderr, "%s: --record: %s\n", name, error.c_str());
    return kExitCannotWrite;
  }

  // The hotkey's format, and a recording of the whole run from its first
  // retrace (which a script's `record` or the hotkey ends, as they end
  // each other's); in a window it is made in real time, as the hotkey's.
  const CaptureOrigin wholeRun = options.headless ? CaptureOrigin::kScript : CaptureOrigin::kHotkey;
  if (!SetHotkeyVideoFormat(options.videoFormat, error) ||
      (!options.recordVideoFile.empty() && !StartVideoCapture(options.recordVideoFile, wholeRun, error))) {
    std::fprintf(stderr, "%s: --record-video: %s\n", name, error.c_str());
    if (RecordFileOpen()) AbandonRecordFile();
    return kExitCannotWrite;
  }

  PlayerSettings player;
  player.programName = program.name;
  player.hasScript = !options.scriptFile.empty();
  player.stopAfterLinger = options.headless;
  player.linger = options.linger;
  player.drawingArea = program.drawingArea;
  StartPlayer(std::move(run.commands), player, run.backend);

  if (!options.videoDumpDir.empty()) StartVideoDump(options.videoDumpDir, program.name);
  return std::nullopt;
}

#ifdef TANKFIELD_END_BY_HANDLER
// Without exceptions an end from inside the program does not come back
// to its caller: the end handler ends the run and leaves the process
// (also when the program is suspended in a retrace because the page is
// being left: the runtime ends and is never resumed).
RunState* running = nullptr;
bool returned = false;  // the program's entry came back

[[noreturn]] void EndByHandler(int code) {
  machine::SetEndHandler(nullptr);
  code = EndRun(*running, code, returned || machine::ProgramExited());
  running = nullptr;
#ifdef __EMSCRIPTEN__
  emscripten_force_exit(code);
#endif
  std::exit(code);
}

int RunTheProgram(RunState& run) {
  running = &run;
  returned = false;
  machine::SetEndHandler(EndByHandler);
  run.program.entry();
  returned = true;
  EndByHandler(0);
}
#else
// The program until it returns or its end (machine::EndProgram) is thrown.
int RunTheProgram(RunState& run) {
  try {
    run.program.entry();
  } catch (const machine::ProgramEnd& end) {
    return EndRun(run, end.code, machine::ProgramExited());
  }
  return EndRun(run, 0, true);
}
#endif

}  // namespace

int Run(int argc, char** argv, const Program& program) {
  RunState run(program);
  Ending end = ReadTheOptions(argc, argv, run);
  if (!end) end = PowerOnThePc(run);
  if (end) return *end;
  // The back-end is the run's until it is over (the steps only use it).
  const std::unique_ptr<Backend> backend = OpenTheBackend(run);
  if (!backend) return kExitNoDisplay;
  if (const Ending failed = StartOutputs(run)) return *failed;
  return RunTheProgram(run);
}

}  // namespace host
