// host::Run: options, script, power-on, back-end, and the program run on
// them until it ends or the host stops it.
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "host/backend.h"
#include "host/ending_signals.h"
#include "host/outputs/file_write.h"
#include "host/host.h"
#include "host/scripts/options.h"
#include "host/scripts/script.h"
#include "host/scripts/script_runner.h"
#include "host/scripts/settings.h"
#include "host/outputs/video_capture.h"
#include "host/outputs/video_dump.h"
#include "host/outputs/input_recording.h"
#include "platform/emulated/machine.h"

namespace host {

#ifdef TANKFIELD_END_BY_HANDLER
namespace {

Backend* running = nullptr;
bool returned = false;  // the program's entry came back

[[noreturn]] void EndRun(int code) {
  machine::SetEndHandler(nullptr);
  StopVideoDump();
  if (running) running->Finish();
  running = nullptr;
  code = CheckScriptEnd(code, returned || machine::ProgramExited());
  StopPlayer();
  if (RecordFileOpen()) {
    std::string error;
    if (!CloseRecordFile(error)) {
      std::fprintf(stderr, "--record: %s\n", error.c_str());
      if (code == 0) code = kExitCannotWrite;
    }
  }
#ifdef __EMSCRIPTEN__
  // Also when the program is suspended in a retrace (the page is being
  // left): the runtime ends and is never resumed.
  emscripten_force_exit(code);
#endif
  std::exit(code);
}

}  // namespace
#endif

namespace {

#ifndef TANKFIELD_END_BY_HANDLER
// A DOS path as a message shows it: Echo's quoting and escapes, but DOS's
// backslashes as they are ('IMAGES\MER.IMG'). (For the data folder's hint
// after the run, which an end by the handler never reaches.)
std::string DosName(const std::string& path) {
  std::string shown = Echo(path), out;
  for (size_t i = 0; i < shown.size(); ++i) {
    out += shown[i];
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') ++i;
  }
  return out;
}
#endif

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

}  // namespace

int Run(int argc, char** argv, const Program& program) {
  const char* name = program.name.c_str();
  Options options;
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

  // The whole script is read before the program starts.
  std::vector<ScriptCommand> commands;
  if (!options.scriptFile.empty()) {
    bool readable = false;
    if (!LoadScript(options.scriptFile, commands, readable, error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return readable ? kExitBadScript : kExitCannotOpen;
    }
  }

  // A script's `seed N` fixes the seed unless --seed did. A recording of
  // the play must name the seed, so without one it is drawn from the clock
  // now, as the PC would when the program asks for it.
  if (!options.fixedSeed) options.fixedSeed = ScriptSeed(commands, options.seed);
  if (!options.recordFile.empty() && !options.fixedSeed) {
    options.seed = machine::SeedFromClock();
    options.fixedSeed = true;
  }

  machine::Settings settings;
  settings.adapter = options.adapter;
  settings.adapterCapture = std::move(options.adapterCapture);
  settings.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  settings.heapLimit = options.heapBytes;
  settings.fixedSeed = options.fixedSeed;
  settings.seed = options.seed;
  if (!machine::PowerOn(settings, error)) {
    std::fprintf(stderr, "%s: bad adapter %s: %s\n", name, EchoName(settings.adapter).c_str(), error.c_str());
    return kExitBadOption;
  }

  // No output may replace what the run reads (host/outputs/file_write.h); a shot
  // or recording of the script that would is refused before the run.
  struct ForgetInputsAtTheEnd {
    ~ForgetInputsAtTheEnd() { ForgetInputs(); }
  } forgetInputs;
  ProtectInput(options.scriptFile, "the script");
  if (!settings.adapterCapture.empty()) ProtectInput(options.adapter, "the adapter capture");
  for (const ScriptCommand& command : commands) {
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

  std::unique_ptr<Backend> backend;
  if (options.headless) {
    backend = MakeHeadlessBackend();
  } else {
    backend = MakeWindowBackend(options, program.name, error);
    if (!backend) {
      std::fprintf(stderr, "%s: cannot open a window: %s\n(run with --headless to go without one)\n",
                   name, error.c_str());
      return kExitNoDisplay;
    }
  }

#ifndef TANKFIELD_END_BY_HANDLER
  // From here on an ending signal stops the run at the next retrace, and
  // everything being written is finished (host/ending_signals.h).
  CatchEndingSignals({RecordFileOnSignal, VideoCaptureOnSignal});
  struct RestoreSignals {
    ~RestoreSignals() { RestoreEndingSignals(); }
  } restoreSignals;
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
  StartPlayer(std::move(commands), player, backend.get());

  if (!options.videoDumpDir.empty()) StartVideoDump(options.videoDumpDir, program.name);

#ifdef TANKFIELD_END_BY_HANDLER
  // Without exceptions an end from inside the program does not come back
  // here: the end handler finishes the run and leaves the process.
  running = backend.get();
  returned = false;
  machine::SetEndHandler(EndRun);
  program.entry();
  returned = true;
  EndRun(0);
#else
  int code = 0;
  bool programEnded = true;
  try {
    program.entry();
  } catch (const machine::ProgramEnd& end) {
    code = end.code;
    programEnded = machine::ProgramExited();
  }
  StopVideoDump();
  // A recording still running is written now; when it cannot be, a run
  // that would have ended well ends with 74.
  if (!FinishVideoCapture(program.name) && code == 0) code = kExitCannotWrite;
  backend->Finish();
  code = CheckScriptEnd(code, programEnded);
  StopPlayer();
  if (!options.recordFile.empty()) {
    // Still open unless a write failed, which the back-end has said (74).
    if (RecordFileOpen() && !CloseRecordFile(error)) {
      std::fprintf(stderr, "%s: --record: %s\n", name, error.c_str());
      if (code == 0) code = kExitCannotWrite;
    }
  }
  if (const int signal = EndingSignal(); signal != 0 && code == 128 + signal) {
    std::fprintf(stderr, "%s: stopped by %s at retrace %llu\n", name, SignalName(signal),
                 static_cast<unsigned long long>(machine::Retraces()));
  }
  // After the program's own "Runtime error" line of a file it could not
  // find, open or read: where it looked, and how to point it elsewhere.
  if (code == 2 || code == 3 || code == 5) {
    std::error_code ec;
    const std::filesystem::path searched = std::filesystem::absolute(settings.dataDir, ec);
    // The DOS name the program asked for, as it asked.
    const std::string& asked = machine::LastFailedOpen();
    const std::string what = asked.empty() ? "" : ", for " + DosName(asked);
    std::fprintf(stderr, "%s: the data folder searched was %s%s (another: --data DIR)\n", name,
                 EchoName(ec ? settings.dataDir : searched.string()).c_str(), what.c_str());
  }
  return code;
#endif
}

}  // namespace host
