// The one end of a run, for every build: natively after the program's
// entry returns or its end is thrown, on the web page from the end handler.
#include <cstdio>
#include <string>

#ifndef __EMSCRIPTEN__
#include <filesystem>
#endif

#include "host/ending_signals.h"
#include "host/outputs/input_recording.h"
#include "host/outputs/video_capture.h"
#include "host/outputs/video_dump.h"
#include "host/run.h"
#include "host/scripts/script_runner.h"

namespace host {

namespace {

#ifndef __EMSCRIPTEN__
// A DOS path as a message shows it: Echo's quoting and escapes, but DOS's
// backslashes as they are ('IMAGES\MER.IMG').
std::string DosName(const std::string& path) {
  std::string shown = Echo(path), out;
  for (size_t i = 0; i < shown.size(); ++i) {
    out += shown[i];
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') ++i;
  }
  return out;
}

// After the program's own "Runtime error" line of a file it could not
// find, open or read: where it looked, and how to point it elsewhere.
void SayWhereTheDataWere(const RunState& run) {
  const std::string& dataDir = run.settings.dataDir;
  std::error_code ec;
  const std::filesystem::path searched = std::filesystem::absolute(dataDir, ec);
  // The DOS name the program asked for, as it asked.
  const std::string& asked = machine::LastFailedOpen();
  const std::string what = asked.empty() ? "" : ", for " + DosName(asked);
  std::fprintf(stderr, "%s: the data folder searched was %s%s (another: --data DIR)\n",
               run.program.name.c_str(), EchoName(ec ? dataDir : searched.string()).c_str(), what.c_str());
}
#endif

}  // namespace

int EndRun(RunState& run, int code, bool programEnded) {
  const char* name = run.program.name.c_str();
  StopVideoDump();
  // A recording still running is written now; when it cannot be, a run
  // that would have ended well ends with 74.
  if (!FinishVideoCapture(run.program.name) && code == 0) code = kExitCannotWrite;
  run.backend->Finish();
  code = CheckScriptEnd(code, programEnded);
  StopPlayer();
  // Still open unless a write failed, which the back-end has said (74).
  std::string error;
  if (RecordFileOpen() && !CloseRecordFile(error)) {
    std::fprintf(stderr, "%s: --record: %s\n", name, error.c_str());
    if (code == 0) code = kExitCannotWrite;
  }
#ifndef __EMSCRIPTEN__
  // What the page has no counterpart of: a page gets no signals, and its
  // data are its server's (the page's console shows the run-time error).
  if (const int signal = EndingSignal(); signal != 0 && code == 128 + signal) {
    std::fprintf(stderr, "%s: stopped by %s at retrace %llu\n", name, SignalName(signal),
                 static_cast<unsigned long long>(machine::Retraces()));
  }
  if (code == 2 || code == 3 || code == 5) SayWhereTheDataWere(run);
#endif
  return code;
}

}  // namespace host
