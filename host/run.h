// host::Run's steps (host/run.cpp) and the one end of a run that every
// build takes (host/run_end.cpp), with what they hand on.
#pragma once

#include <string>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "host/scripts/options.h"
#include "host/scripts/script.h"
#include "platform/emulated/machine.h"

namespace host {

// One run, as its steps build it up.
struct RunState {
  explicit RunState(const Program& runs) : program(runs) {}
  // However the run ends: the signals as they were, the run's inputs free
  // to be written again.
  ~RunState();

  const Program& program;
  Options options;
  std::vector<ScriptCommand> commands;  // the whole script, read before the start
  machine::Settings settings;           // as the PC was powered on
  Backend* backend = nullptr;           // host::Run owns it
  bool signalsCaught = false;
};

// The end of the run, whatever ended it (the program's return or exit, a
// run-time error, the script's end, a signal, the window closed): what is
// being written is finished and written (the video dump, a video recording
// still running, the input recording), the back-end finishes, the script's
// leftovers are counted; then what the user needs to know of the end (the
// signal that stopped it, the data folder searched for a file not found:
// natively only, a page has neither).
// `code` is the program's exit code, `programEnded` whether the program
// itself ended (not the host for it). Returns the run's exit code.
int EndRun(RunState& run, int code, bool programEnded);

}  // namespace host
