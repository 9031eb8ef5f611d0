// host::BeginVideoEncoding: the video encoder's module, loaded at the
// first .mp4 or .webm recording (host/video_encode.h).
#include <dlfcn.h>

#include <filesystem>

#include "host/backend.h"
#include "host/video_encode.h"

namespace host {

namespace {

// The module's entry (host/video_encode.cpp) and the build it belongs to.
using EncoderEntry = VideoEncoder* (*)(const std::string* path, VideoFormat format, EncodeSpeed speed,
                                       std::string* error);
// dlsym looks symbols up by their exact text, so both names must match what the module exports.
constexpr const char* kEntryName = "tankfield_video_encoder";
constexpr const char* kBuildName = "tankfield_video_build";

}  // namespace

std::unique_ptr<VideoEncoder> BeginVideoEncoding(const std::string& path, VideoFormat format,
                                                 EncodeSpeed speed, std::string& error) {
  // Checked first, so a build without the encoder never searches the disk for a module.
  if (!kVideoEncoderBuilt) {
    error = "cannot record '" + path + "': this build has no video encoder";
    return nullptr;
  }
  // Loaded once and never closed: the codecs' threads may outlive a file.
  static EncoderEntry entry = nullptr;
  // Set only at the end of a successful load, so after any failure the next recording searches
  // again.
  if (!entry) {
    std::string looked;
    void* module = nullptr;
    for (const std::string& candidate : ModulePaths(kVideoModuleName)) {
      std::error_code ec;
      looked += (looked.empty() ? "" : ", ") + candidate;
      // An absent candidate is passed over, but the first one that exists decides: if it cannot be
      // loaded, the later ones are not tried.
      if (!std::filesystem::exists(candidate, ec)) continue;
      // RTLD_NOW resolves the module's functions here, so a missing one is reported as a load
      // error and does not surface in the middle of a recording.
      module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* why = dlerror();
        error = "cannot record '" + path + "': the video module " + candidate + " cannot be loaded (" +
                (why ? why : "?") + ")";
        return nullptr;
      }
      break;
    }
    if (!module) {
      error = "cannot record '" + path + "': the video module " + kVideoModuleName +
              " is missing (looked for " + looked + ")";
      return nullptr;
    }
    const auto* build = static_cast<const char* const*>(dlsym(module, kBuildName));
    auto* found = reinterpret_cast<EncoderEntry>(dlsym(module, kEntryName));
    // The build is compared before the entry is ever called, because C++ types such as std::string
    // cross this boundary and both sides must agree on their layout.
    if (!build || !found || std::string(*build) != TANKFIELD_WINDOW_BUILD) {
      error = "cannot record '" + path + "': the video module " + kVideoModuleName +
              " belongs to another build (want " + TANKFIELD_WINDOW_BUILD + ", found " +
              (build ? *build : "none") + ")";
      return nullptr;
    }
    entry = found;
  }
  return std::unique_ptr<VideoEncoder>(entry(&path, format, speed, &error));
}

}  // namespace host
