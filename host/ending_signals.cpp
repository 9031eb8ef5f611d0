#include "host/ending_signals.h"

#include <signal.h>

#include <cerrno>

#include "host/outputs/file_write.h"

namespace host {

const HandledSignal kHandledSignals[] = {
    {SIGHUP, "SIGHUP", SignalEffect::kEndsTheRun},   {SIGINT, "SIGINT", SignalEffect::kEndsTheRun},
    {SIGQUIT, "SIGQUIT", SignalEffect::kEndsTheRun}, {SIGUSR1, "SIGUSR1", SignalEffect::kEndsTheRun},
    {SIGUSR2, "SIGUSR2", SignalEffect::kEndsTheRun}, {SIGPIPE, "SIGPIPE", SignalEffect::kEndsTheRun},
    {SIGALRM, "SIGALRM", SignalEffect::kEndsTheRun}, {SIGTERM, "SIGTERM", SignalEffect::kEndsTheRun},
    {SIGXCPU, "SIGXCPU", SignalEffect::kEndsTheRun}, {SIGXFSZ, "SIGXFSZ", SignalEffect::kWriteFails},
};
const size_t kHandledSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

namespace {

volatile sig_atomic_t caught = 0;
bool catching = false;
struct sigaction previous[NSIG];
bool changed[NSIG];

constexpr size_t kMostLastWords = 4;
LastWords lastWords[kMostLastWords];
size_t lastWordCount = 0;

void OnEndingSignal(int signal) {
  if (caught == 0) {
    caught = signal;  // the run ends at the next retrace
    return;
  }
  // A second signal: the process ends at once, by this signal.
  const int savedErrno = errno;
  for (size_t i = 0; i < lastWordCount; ++i) lastWords[i](signal);
  errno = savedErrno;
  FinishFilesAndEndBy(signal);
}

}  // namespace

const char* SignalName(int number) {
  for (const HandledSignal& handled : kHandledSignals) {
    if (handled.number == number) return handled.name;
  }
  return "another signal";
}

void CatchEndingSignals(std::initializer_list<LastWords> words) {
  if (catching) RestoreEndingSignals();
  catching = true;
  caught = 0;
  lastWordCount = 0;
  for (LastWords word : words) {
    if (word != nullptr && lastWordCount < kMostLastWords) lastWords[lastWordCount++] = word;
  }
  for (const HandledSignal& handled : kHandledSignals) {
    struct sigaction old {};
    changed[handled.number] = false;
    if (sigaction(handled.number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    if (handled.effect == SignalEffect::kWriteFails) {
      action.sa_handler = SIG_IGN;
    } else {
      action.sa_handler = OnEndingSignal;
      // One handler at a time; no SA_RESTART: a sleep ends at once.
      sigemptyset(&action.sa_mask);
      for (const HandledSignal& other : kHandledSignals) sigaddset(&action.sa_mask, other.number);
    }
    if (sigaction(handled.number, &action, &previous[handled.number]) == 0) changed[handled.number] = true;
  }
}

void RestoreEndingSignals() {
  if (!catching) return;
  catching = false;
  for (const HandledSignal& handled : kHandledSignals) {
    if (changed[handled.number]) sigaction(handled.number, &previous[handled.number], nullptr);
    changed[handled.number] = false;
  }
  lastWordCount = 0;
}

int EndingSignal() { return caught; }

}  // namespace host
