// The signals the host handles while a program runs, in one table, and
// what each does:
//
// - An ending signal (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
//   SIGUSR1, SIGUSR2, SIGXCPU) ends the run at the next retrace, the way
//   the program's own end does: the video recording, the window's
//   recording and every file being written are finished and written; the
//   exit code is 128 + the signal's number. Retraces come every 1/60 s of
//   virtual time whatever the program does, so a headless run stops at
//   once and a window run within a frame.
// - A second ending signal ends the process at once, by that signal: what
//   can be kept is kept (the window's recording, closed with a comment),
//   what cannot be finished (a video recording) is removed and said so
//   on standard error.
// - SIGXFSZ (a file grown beyond the size limit, `ulimit -f`) ends
//   nothing: it is ignored, so the write that crossed the limit fails
//   with "File too large" and is a failed write like any other (exit 74,
//   the target as it was).
//
// A signal ignored when the run starts (nohup, `trap '' TERM`) stays
// ignored.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace host {

enum class SignalEffect { kEndsTheRun, kWriteFails };

struct HandledSignal {
  int number;
  const char* name;  // "SIGTERM"
  SignalEffect effect;
};

// The table, in signal number order.
extern const HandledSignal kHandledSignals[];
extern const size_t kHandledSignalCount;

// "SIGTERM" for SIGTERM; "another signal" for one not in the table
// (async-signal-safe).
const char* SignalName(int number);

// What a second signal calls, async-signal-safe, before the process ends
// by it: writes what it can and removes what cannot be finished.
using LastWords = void (*)(int signal);

// Catch the table's signals until RestoreEndingSignals; `words` (up to
// four) speak when a second signal ends the process at once.
void CatchEndingSignals(std::initializer_list<LastWords> words = {});
void RestoreEndingSignals();

// The first ending signal caught since CatchEndingSignals; 0 when none.
int EndingSignal();

}  // namespace host
