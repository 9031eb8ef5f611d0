// The native writer of video capture (host/outputs/video_writer.h): the
// animated PNG (host/outputs/apng.h) or a video by the encoder module
// (host/outputs/video_encode.h); the hotkey's taken names, and what a
// second signal does to a recording that cannot be finished.
#include "host/outputs/video_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <optional>

#include "host/ending_signals.h"
#include "host/outputs/apng.h"
#include "host/outputs/file_write.h"
#include "host/host.h"
#include "host/outputs/video_encode.h"

namespace host {

// ------------------------------------------------------------ the file

namespace {

// The animated PNG as one of the recording's encoders.
class ApngEncoder final : public VideoEncoder {
 public:
  ~ApngEncoder() override { ApngAbandon(stream_); }
  bool Begin(const std::string& path, int level, std::string& error) {
    return ApngBegin(stream_, path, error, level);
  }
  bool AddFrame(const machine::Picture& picture, std::string& error) override {
    return ApngAddFrame(stream_, picture, error);
  }
  bool End(const TakenName* taken, std::string& error) override { return ApngEnd(stream_, error, taken); }
  uint64_t Frames() const override { return stream_.frames; }

 private:
  ApngStream stream_;
};

// The file's encoder and name (the name stays for the summary's size).
std::unique_ptr<VideoEncoder> encoder;
std::string filePath;
VideoFormat hotkeyFormat = VideoFormat::kApng;

// Naming and signals, below.
void HoldForSignal(const std::string& path);
void LetGoForSignal();
void GiveBackTakenName(bool written);
const TakenName* TakenNameOf(const std::string& path);

}  // namespace

bool BeginVideoFile(const std::string& path, VideoFormat format, CaptureOrigin origin, std::string& error) {
  if (format != VideoFormat::kApng) {
    encoder = BeginVideoEncoding(
        path, format, origin == CaptureOrigin::kHotkey ? EncodeSpeed::kRealTime : EncodeSpeed::kCareful, error);
  } else {
    auto apng = std::make_unique<ApngEncoder>();
    // In the window frames are compressed in real time: zlib's fastest
    // level (a frame of scrolling in 7 ms instead of 16, 25 % larger).
    if (apng->Begin(path, origin == CaptureOrigin::kHotkey ? 1 : 6, error)) encoder = std::move(apng);
  }
  if (!encoder) {
    GiveBackTakenName(false);
    return false;
  }
  filePath = path;
  HoldForSignal(path);
  return true;
}

bool AddVideoFrame(const machine::Picture& picture, std::string& error) {
  return encoder->AddFrame(picture, error);
}

uint64_t VideoFileFrames() { return encoder->Frames(); }

bool EndVideoFile(std::string& error) { return encoder->End(TakenNameOf(filePath), error); }

std::string VideoFileSize() {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(filePath, ec);
  return ", " + std::to_string(ec ? 0 : (bytes + 1023) / 1024) + " KB";
}

void CloseVideoFile(bool written) {
  encoder.reset();
  LetGoForSignal();
  GiveBackTakenName(written);
}

// ---------------------------------------------------- the hotkey's names

namespace {

// The name a hotkey recording took (an empty file of ours until the
// recording is written over it).
std::optional<TakenName> taken;

// Removes the taken name unless the recording was written over it.
void GiveBackTakenName(bool written) {
  if (taken && !written) ReleaseTakenName(*taken);
  taken.reset();
}

// A recording in a name taken at its start goes only over that file.
const TakenName* TakenNameOf(const std::string& path) {
  return taken && taken->path == path ? &*taken : nullptr;
}

}  // namespace

bool TakeVideoCaptureName(const std::string& folder, const std::string& program, std::string& name,
                          std::string& error) {
  if (!VideoCaptureRunning()) GiveBackTakenName(false);
  TakenName made;
  if (!TakeNumberedName(folder, program + "-video-",
                        hotkeyFormat == VideoFormat::kMp4    ? ".mp4"
                        : hotkeyFormat == VideoFormat::kWebm ? ".webm"
                                                             : ".png",
                        made, error)) return false;
  taken = made;
  name = made.path;
  return true;
}

// ------------------------------------------------ an end by a second signal

namespace {

// What the handler needs, in plain memory: the message to give and the
// taken name to remove.
volatile sig_atomic_t held = 0;
char lostMessage[kEchoNameBytes * 4 + 256];
size_t lostMessageBytes = 0;
char takenPath[PATH_MAX];
dev_t takenDevice = 0;
ino_t takenInode = 0;
bool takenHeld = false;

void HoldForSignal(const std::string& path) {
  held = 0;
  const std::string message = std::string(program_invocation_short_name) + ": the recording " +
                              EchoName(path) + " is not written: the run was ended at once by ";
  lostMessageBytes = std::min(message.size(), sizeof lostMessage);
  std::memcpy(lostMessage, message.data(), lostMessageBytes);
  takenHeld = taken && taken->path == path && path.size() < sizeof takenPath;
  if (takenHeld) {
    std::memcpy(takenPath, path.c_str(), path.size() + 1);
    takenDevice = taken->device;
    takenInode = taken->inode;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held = 1;
}

void LetGoForSignal() { held = 0; }

void WriteAll(const char* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = write(STDERR_FILENO, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    bytes -= size_t(n);
  }
}

}  // namespace

void VideoCaptureOnSignal(int signal) {
  if (!held) return;
  held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The frames are in a file without a name: they go with the process.
  if (takenHeld && IsTakenFile(takenPath, takenDevice, takenInode)) unlink(takenPath);
  WriteAll(lostMessage, lostMessageBytes);
  const char* name = SignalName(signal);
  WriteAll(name, std::strlen(name));
  WriteAll("\n", 1);
}

bool SetHotkeyVideoFormat(const std::string& name, std::string& error) {
  VideoFormat format = VideoFormat::kApng;
  if (!VideoFormatNamed(name, format, error)) return false;
  hotkeyFormat = format;
  return true;
}

}  // namespace host
