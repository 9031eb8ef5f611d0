// The headless back-end: no window, nothing to present, virtual time only.
#include "host/backend.h"

namespace host {

namespace {

class HeadlessBackend : public Backend {
 public:
  void Retrace() override {}
  bool RealTime() const override { return false; }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace host
