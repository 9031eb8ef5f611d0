// host::BeginVideoEncoding: the video encoder's module, loaded at the
// first .mp4 or .webm recording (host/outputs/video_encode.h).
#include "host/backend.h"
#include "host/host.h"
#include "host/outputs/video_encode.h"

namespace host {

namespace {

// The module's entry (host/outputs/video_encode.cpp) and the build it belongs to.
using EncoderEntry = VideoEncoder* (*)(const std::string* path, VideoFormat format, EncodeSpeed speed,
                                       std::string* error);
constexpr const char* kEntryName = "tankfield_video_encoder";
constexpr const char* kBuildName = "tankfield_video_build";

}  // namespace

std::unique_ptr<VideoEncoder> BeginVideoEncoding(const std::string& path, VideoFormat format,
                                                 EncodeSpeed speed, std::string& error) {
  if (!kVideoEncoderBuilt) {
    error = "cannot record " + EchoName(path) + ": this build has no video encoder";
    return nullptr;
  }
  // Loaded once and never closed: the codecs' threads may outlive a file.
  static EncoderEntry entry = nullptr;
  if (!entry) {
    std::string why;
    entry = reinterpret_cast<EncoderEntry>(LoadModuleEntry(kVideoModuleName, "video", kBuildName, kEntryName, why));
    if (!entry) {
      error = "cannot record " + EchoName(path) + ": " + why;
      return nullptr;
    }
  }
  return std::unique_ptr<VideoEncoder>(entry(&path, format, speed, &error));
}

}  // namespace host
