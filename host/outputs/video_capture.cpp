// The running recording, as every build keeps it: what runs, who began
// it, the retraces given to it, and what the title and the summary say.
// The file itself is the build's writer's (host/outputs/video_writer.h).
#include "host/outputs/video_capture.h"

#include <cstdio>

#include "host/host.h"
#include "host/outputs/video_writer.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

enum class Ended { kNone, kRecorded, kFailed };
constexpr uint64_t kTitleRetraces = 3 * machine::kRetracesPerSecond;

bool running = false;
CaptureOrigin origin = CaptureOrigin::kScript;
std::string recordingPath;  // the running one's, then the last one's
uint64_t retraces = 0;      // frames given to the writer
machine::Picture frame;
Ended ended = Ended::kNone;
uint64_t endedAt = 0;

void NoteEnd(Ended how) {
  running = false;
  ended = how;
  endedAt = machine::Retraces();
  CloseVideoFile(how == Ended::kRecorded);
}

// This retrace's picture into the file; false when the recording failed.
bool AddFrame(std::string& error) {
  machine::ScanOut(frame);
  ++retraces;
  if (AddVideoFrame(frame, error)) return true;
  NoteEnd(Ended::kFailed);
  return false;
}

}  // namespace

bool StartVideoCapture(const std::string& path, CaptureOrigin who, std::string& error) {
  if (running && !StopVideoCapture(error)) return false;
  VideoFormat format = VideoFormat::kApng;
  if (!VideoFormatOf(path, format, error)) {
    error = "cannot record " + EchoName(path) + ": " + error;
    return false;
  }
  if (!BeginVideoFile(path, format, who, error)) return false;
  recordingPath = path;
  retraces = 0;
  running = true;
  origin = who;
  ended = Ended::kNone;
  return true;
}

bool CaptureRetrace(std::string& error, CaptureOrigin& who) {
  if (!running) return true;
  if (AddFrame(error)) return true;
  who = origin;
  return false;
}

bool StopVideoCapture(std::string& error, std::string* summary) {
  if (!running) return true;
  // Stopped at the retrace it began: the one picture of that retrace.
  if (retraces == 0 && !AddFrame(error)) return false;
  const uint64_t frames = VideoFileFrames();
  if (!EndVideoFile(error)) {
    NoteEnd(Ended::kFailed);
    return false;
  }
  NoteEnd(Ended::kRecorded);
  if (summary) {
    char text[160];
    std::snprintf(text, sizeof text, ": %llu retraces (%.1f s), %llu frame%s",
                  static_cast<unsigned long long>(retraces), double(retraces) / machine::kRetracesPerSecond,
                  static_cast<unsigned long long>(frames), frames == 1 ? "" : "s");
    *summary = EchoName(recordingPath) + text + VideoFileSize();
  }
  return true;
}

bool VideoCaptureRunning() { return running; }

bool FinishVideoCapture(const std::string& programName) {
  if (!running) return true;
  std::string error, summary;
  if (!StopVideoCapture(error, &summary)) {
    std::fprintf(stderr, "%s: the recording running at the end: %s\n", programName.c_str(), error.c_str());
    return false;
  }
  std::fprintf(stderr, "%s: recording still running at the end; finished and written: %s\n",
               programName.c_str(), summary.c_str());
  return true;
}

std::string VideoCaptureTitle() {
  if (running) return "recording " + recordingPath;
  if (ended == Ended::kNone || machine::Retraces() - endedAt >= kTitleRetraces) return "";
  return ended == Ended::kRecorded ? "recorded " + recordingPath : "recording failed";
}

void ToggleHotkeyVideoCapture(const std::string& program, const std::string& folder) {
  std::string error, summary;
  bool done = false;
  if (VideoCaptureRunning()) {
    done = StopVideoCapture(error, &summary);
  } else if (std::string name; TakeVideoCaptureName(folder, program, name, error)) {
    done = StartVideoCapture(name, CaptureOrigin::kHotkey, error);
    summary = EchoName(name);
  }
  std::fprintf(stderr, "%s: %s %s\n", program.c_str(), done ? "recording" : "recording failed:",
               done ? summary.c_str() : error.c_str());
}

}  // namespace host
