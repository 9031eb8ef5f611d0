#include "host/outputs/input_recording.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/outputs/file_write.h"
#include "host/scripts/script.h"

namespace host {

namespace {

// Let the script reach `retrace` before the next command.
// A pause longer than the longest wait a script may hold is written as
// several waits.
void WaitUntil(Recording& recording, uint64_t retrace) {
  while (retrace > recording.scriptRetrace) {
    const uint64_t step =
        std::min<uint64_t>(retrace - recording.scriptRetrace, uint64_t(kMaxWaitRetraces));
    recording.text += "wait " + std::to_string(step) + "\n";
    recording.scriptRetrace += step;
  }
}

const char* ButtonName(uint16_t button) {
  switch (button) {
    case 1: return "left";
    case 2: return "right";
    default: return "middle";
  }
}

}  // namespace

std::optional<std::string> ScriptKeyWord(uint8_t character, uint8_t scanCode) {
  // The script's key names first, so that a key is named exactly when
  // it can be.
  for (const NamedKey& key : NamedKeys()) {
    if (key.character == character && key.scanCode == scanCode) return std::string(key.name);
  }
  // A printable character reaches the program as that character whatever
  // key gave it (the keypad's digits have their own scan codes); '#' would
  // start a comment.
  if (character > 0x20 && character < 0x7F && character != '#') {
    const std::string word(1, static_cast<char>(character));
    uint8_t c = 0, s = 0;
    if (LookUpKey(word, c, s) && c == character) return word;
  }
  // Keys named by their character alone (the keypad's Enter is Enter).
  if (character != 0) {
    for (const NamedKey& key : NamedKeys()) {
      if (key.character == character) return std::string(key.name);
    }
  }
  return std::nullopt;
}

void RecordKey(Recording& recording, uint64_t retrace, uint8_t character, uint8_t scanCode) {
  WaitUntil(recording, retrace);
  if (std::optional<std::string> word = ScriptKeyWord(character, scanCode)) {
    recording.text += "key " + *word + "\n";
    return;
  }
  char note[80];
  std::snprintf(note, sizeof note, "# key with character %02Xh, scan code %02Xh: no script word\n",
                character, scanCode);
  recording.text += note;
  ++recording.keysLeftOut;
}

void RecordPress(Recording& recording, uint64_t retrace, uint16_t button) {
  WaitUntil(recording, retrace);
  recording.text += std::string("press ") + ButtonName(button) + "\n";
}

void RecordRelease(Recording& recording, uint64_t retrace, uint16_t button) {
  WaitUntil(recording, retrace);
  recording.text += std::string("release ") + ButtonName(button) + "\n";
}

void RecordMove(Recording& recording, uint64_t retrace, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  WaitUntil(recording, retrace);
  recording.text += "move " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
}

void RecordDelivered(Recording& recording, uint64_t retrace,
                     const std::vector<DeliveredInput>& delivered) {
  for (const DeliveredInput& given : delivered) {
    switch (given.kind) {
      case InputKind::kKey: RecordKey(recording, retrace, given.character, given.scanCode); break;
      case InputKind::kPress: RecordPress(recording, retrace, given.button); break;
      case InputKind::kRelease: RecordRelease(recording, retrace, given.button); break;
      case InputKind::kMotion: RecordMove(recording, retrace, given.dx, given.dy); break;
      case InputKind::kReleaseAll: break;
    }
  }
}

void RecordShot(Recording& recording, uint64_t retrace, const std::string& file) {
  WaitUntil(recording, retrace);
  recording.text += "shot " + file + "\n";
}

void RecordComment(Recording& recording, uint64_t retrace, const std::string& text) {
  WaitUntil(recording, retrace);
  recording.text += "# " + text + "\n";
}

void RecordEnd(Recording& recording, uint64_t retrace, const std::string& why) {
  RecordComment(recording, retrace, why);
}

std::string RecordingHeader(const std::string& program, uint32_t seed,
                            const std::string& otherOptions) {
  return "# " + program + " input recorded in a window; replay: " + program +
         " --headless --script FILE" + otherOptions + "\nseed " + std::to_string(seed) + "\n";
}

// ------------------------------------------------------ the recording file

namespace {

// What the signal handler and the exit hook need, in plain memory. The
// file itself is a streamed file of host/outputs/file_write.h: it checks the
// target, makes the temporary file beside it and renames it into place.
StreamedFile stream;
int recordFd = -1;                          // the hooks write here while >= 0
std::atomic<uint64_t> scriptRetraceNow{1};  // the retrace the file's waits reach
std::atomic<uint64_t> retraceNow{1};        // the retrace the play reached
volatile sig_atomic_t writing = 0;          // a write may have cut a line short

bool hooksInstalled = false;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Decimal digits of `value` at `out` (async-signal-safe); returns the end.
char* Digits(char* out, uint64_t value) {
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = reversed[--n];
  return out;
}

// Close the recording with a wait up to the retrace reached and `why`;
// only what a signal handler may do. The caller then has the file renamed
// into place (FinishFilesOnSignal, or FinishStreamed at exit).
bool WriteClosingLines(const char* why, int signal) {
  if (recordFd < 0) return false;
  const int fd = recordFd;
  recordFd = -1;
  char line[160];
  char* end = line;
  if (writing) *end++ = '\n';
  const uint64_t reached = retraceNow.load();
  for (uint64_t waited = scriptRetraceNow.load(); reached > waited;) {
    const uint64_t step = reached - waited < uint64_t(kMaxWaitRetraces) ? reached - waited
                                                                         : uint64_t(kMaxWaitRetraces);
    std::memcpy(end, "wait ", 5);
    end = Digits(end + 5, step);
    *end++ = '\n';
    waited += step;
    WriteAll(fd, line, static_cast<size_t>(end - line));
    end = line;
  }
  *end++ = '#';
  *end++ = ' ';
  const size_t whyLength = std::strlen(why);
  std::memcpy(end, why, whyLength);
  end += whyLength;
  if (signal != 0) end = Digits(end, static_cast<uint64_t>(signal));
  *end++ = '\n';
  WriteAll(fd, line, static_cast<size_t>(end - line));
  return true;
}

void OnExit() {
  if (!WriteClosingLines("the host left before the program ended", 0)) return;
  std::string error;
  FinishStreamed(stream, error);
}

void InstallHooks() {
  if (hooksInstalled) return;
  hooksInstalled = true;
  std::atexit(OnExit);
}

}  // namespace

bool OpenRecordFile(const std::string& path, const std::string& header, std::string& error) {
  AbandonRecordFile();
  InstallHooks();
  if (!OpenStreamed(path, stream, error)) return false;
  scriptRetraceNow = 1;
  retraceNow = 1;
  // Written straight to the descriptor (nothing waits in a stdio buffer),
  // so the hooks see every line written before them.
  recordFd = fileno(stream.file);
  if (!WriteAll(recordFd, header.data(), header.size())) {
    error = CannotWrite(path, std::strerror(errno));
    AbandonRecordFile();
    return false;
  }
  return true;
}

bool AppendRecordFile(Recording& recording, uint64_t retrace, std::string& error) {
  if (recordFd < 0) return false;
  scriptRetraceNow = recording.scriptRetrace;
  retraceNow = retrace;
  if (recording.text.empty()) return true;
  writing = 1;
  const bool written = WriteAll(recordFd, recording.text.data(), recording.text.size());
  writing = 0;
  recording.text.clear();
  if (!written) {
    error = CannotWrite(stream.path, std::strerror(errno));
    AbandonRecordFile();
    return false;
  }
  return true;
}

bool CloseRecordFile(std::string& error) {
  if (recordFd < 0) return false;
  recordFd = -1;  // the hooks leave it alone from here on
  return FinishStreamed(stream, error);
}

void AbandonRecordFile() {
  recordFd = -1;
  if (stream.file != nullptr) AbandonStreamed(stream);
}

bool RecordFileOpen() { return recordFd >= 0; }

void RecordFileOnSignal(int signal) {
  // The file writer then renames the file into place (FinishFilesOnSignal).
  WriteClosingLines("the play was stopped by signal ", signal);
}

}  // namespace host
