// The window back-end. This build has none yet.
#include "host/backend.h"
#include "host/options.h"

namespace host {

std::unique_ptr<Backend> MakeWindowBackend(const Options&, const std::string&,
                                           std::string& error) {
  error = "no window back-end in this build";
  return nullptr;
}

}  // namespace host
