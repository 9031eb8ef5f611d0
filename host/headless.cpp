// The headless back-end: no window, nothing to present, virtual time only.
#include "host/backend.h"
#include "host/ending_signals.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

class HeadlessBackend : public Backend {
 public:
  // An ending signal stops the run here, as the program's end would.
  void Retrace() override {
    if (const int signal = EndingSignal()) machine::EndProgram(128 + signal);
  }
  bool RealTime() const override { return false; }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace host
