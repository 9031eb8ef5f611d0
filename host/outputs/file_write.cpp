#include "host/outputs/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/ending_signals.h"
#include "host/host.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

// ------------------------------------------------------------------ signals

// The temporary files being written, where a signal handler can read them
// without allocating: `state` is set last when a slot is taken and cleared
// once its file has been renamed or removed.
enum : sig_atomic_t { kFree = 0, kWhole = 1, kStreamed = 2 };

struct Slot {
  volatile sig_atomic_t state;
  char temp[PATH_MAX];
  char target[PATH_MAX];
  // A whole file over a taken name: that empty file goes with it.
  bool overTaken;
  dev_t takenDevice;
  ino_t takenInode;
};

constexpr int kSlots = 8;
Slot slots[kSlots];

void OnEndingSignal(int sig) { FinishFilesAndEndBy(sig); }

// Before every file: ours where an ending signal is at its default action
// (again after somebody put the default back). A signal ignored (nohup)
// or handled by somebody else (the run's own catching, a program's
// handler) is left to them: they decide, and the run finishes its files
// itself. Ours never passes a signal on to a handler it found, which may
// be long gone when ours is put back (the run restores what it found).
// SIGXFSZ at its default is ignored, so that a write beyond the file size
// limit fails (EFBIG) as a full disk does instead of ending the program.
void InstallHandlers() {
  for (size_t i = 0; i < kHandledSignalCount; ++i) {
    const int sig = kHandledSignals[i].number;
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    if (kHandledSignals[i].effect == SignalEffect::kWriteFails) {
      action.sa_handler = SIG_IGN;
    } else {
      action.sa_handler = OnEndingSignal;
      sigfillset(&action.sa_mask);
    }
    sigaction(sig, &action, nullptr);
  }
}

int TakeSlot(const std::string& temp, const std::string& target, bool streamed, const TakenName* over) {
  if (temp.size() >= PATH_MAX || target.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].state != kFree) continue;
    std::memcpy(slots[i].temp, temp.c_str(), temp.size() + 1);
    std::memcpy(slots[i].target, target.c_str(), target.size() + 1);
    slots[i].overTaken = over != nullptr;
    slots[i].takenDevice = over != nullptr ? over->device : 0;
    slots[i].takenInode = over != nullptr ? over->inode : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].state = streamed ? kStreamed : kWhole;
    return i;
  }
  return -1;  // written all the same, only not cleaned up on a signal
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[slot].state = kFree;
  }
  slot = -1;
}

// ------------------------------------------------------------------ targets

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

// ------------------------------------------------------------- inputs

// The inputs of this run, by device and inode.
struct ProtectedInput {
  std::string what;
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};
std::vector<ProtectedInput> inputs;

// Whether the existing file `st` is an input; `why` says which.
bool IsInput(const struct stat& st, std::string& why) {
  for (const ProtectedInput& input : inputs) {
    if (st.st_dev == input.device && st.st_ino == input.inode) {
      why = "it is " + input.what + " " + EchoName(input.name) + " of this run; not replaced";
      return true;
    }
  }
  if (machine::ProgramReadFile(uint64_t(st.st_dev), uint64_t(st.st_ino))) {
    why = "it is a file the program has read; not replaced";
    return true;
  }
  return false;
}

// Whether a regular file `st` (at `path`) may be replaced.
bool Replaceable(const std::string& path, const struct stat& st, std::string& why) {
  if (IsInput(st, why)) return false;
  if (!S_ISREG(st.st_mode)) {
    why = std::string("not a regular file (") + KindOf(st.st_mode) + ")";
    return false;
  }
  if (st.st_nlink > 1) {
    why = "the file has " + std::to_string(st.st_nlink) + " names (hard links); not replaced";
    return false;
  }
  if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) {
    why = "the file is read-only; not replaced";
    return false;
  }
  return true;
}

// The file a write to `path` replaces (or makes): `path` itself, or the
// end of the links it names. False with `why` when it must not be written.
bool ResolveTarget(const std::string& path, std::string& target, std::string& why) {
  if (path.empty()) {
    why = "empty file name";
    return false;
  }
  if (path.back() == '/') {
    why = "a directory name";
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      why = std::strerror(errno);
      return false;
    }
    target = path;  // a new file (a missing folder fails when it is made)
    return true;
  }
  target = path;
  if (S_ISLNK(st.st_mode)) {
    if (stat(path.c_str(), &st) != 0) {
      why = errno == ENOENT ? "a symbolic link that leads nowhere" : std::strerror(errno);
      return false;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      why = std::strerror(errno);
      return false;
    }
    target = real;
    free(real);
  }
  return Replaceable(target, st, why);
}

// Just before the rename: the target is still absent or a file we may
// replace (a link or FIFO put there meanwhile is not replaced).
bool StillReplaceable(const std::string& target, std::string& why) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    why = "a symbolic link was put in its place meanwhile";
    return false;
  }
  return Replaceable(target, st, why);
}

const char* const kNameTakenMeanwhile = "another file took its name meanwhile; not replaced";

}  // namespace

std::string CannotWrite(const std::string& path, const std::string& why) {
  return "cannot write " + EchoName(path) + (why.empty() ? "" : ": " + why);
}

void FinishFilesAndEndBy(int signal) {
  const int savedErrno = errno;
  FinishFilesOnSignal();
  // The signal is blocked while its handler runs: raised again, it ends
  // the program by its default action as soon as the handler returns.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
  errno = savedErrno;
}

void FinishFilesOnSignal() {
  for (Slot& slot : slots) {
    const sig_atomic_t state = slot.state;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (state == kWhole) {
      unlink(slot.temp);
      if (slot.overTaken && IsTakenFile(slot.target, slot.takenDevice, slot.takenInode)) {
        unlink(slot.target);
      }
    } else if (state == kStreamed) {
      rename(slot.temp, slot.target);
    }
    slot.state = kFree;
  }
}

namespace {

// The checked target of `path` and a new file ".tfXXXXXX" beside it, made
// by mkstemp itself (O_CREAT | O_EXCL, mode 0600), so that no earlier file
// or link of that name is ever used. -1 with `error` when refused.
int CreateTemporary(const std::string& path, const TakenName* over, std::string& target,
                    std::string& temp, std::string& error) {
  std::string why;
  if (over != nullptr && !IsTakenFile(path.c_str(), over->device, over->inode)) {
    error = CannotWrite(path, kNameTakenMeanwhile);
    return -1;
  }
  if (!ResolveTarget(path, target, why)) {
    error = CannotWrite(path, why);
    return -1;
  }
  const size_t slash = target.rfind('/');
  temp = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".tfXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) error = CannotWrite(path, std::strerror(errno));
  return fd;
}

}  // namespace

namespace detail {

FILE* CreateBeside(const std::string& path, bool streamed, StreamedFile& created,
                   std::string& error, const TakenName* over) {
  std::string target, temp;
  InstallHandlers();
  const int fd = CreateTemporary(path, over, target, temp, error);
  if (fd < 0) return nullptr;
  // The mode is widened to what a plain fopen would have given.
  created.slot = TakeSlot(temp, target, streamed, over);
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = CannotWrite(path, std::strerror(errno));
    close(fd);
    unlink(temp.c_str());
    ReleaseSlot(created.slot);
    return nullptr;
  }
  created.file = file;
  created.path = path;
  created.target = std::move(target);
  created.tempPath = std::move(temp);
  created.over = over;
  return file;
}

bool FinishBeside(StreamedFile& created, bool written, const std::string& why, std::string& error) {
  FILE* file = created.file;
  created.file = nullptr;
  std::string reason = why;
  if (written && (std::fflush(file) != 0 || std::ferror(file))) {
    written = false;
    reason = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (written && created.over != nullptr &&
      !IsTakenFile(created.target.c_str(), created.over->device, created.over->inode)) {
    written = false;
    reason = kNameTakenMeanwhile;
  }
  if (written && !StillReplaceable(created.target, reason)) written = false;
  if (written && std::rename(created.tempPath.c_str(), created.target.c_str()) != 0) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) {
    unlink(created.tempPath.c_str());
    error = CannotWrite(created.path, reason);
  }
  ReleaseSlot(created.slot);
  created.over = nullptr;
  return written;
}

}  // namespace detail

bool IsTakenFile(const char* path, dev_t device, ino_t inode) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode &&
         st.st_size == 0;
}

bool TakeNumberedName(const std::string& folder, const std::string& stem, const std::string& suffix,
                      TakenName& taken, std::string& error) {
  taken = TakenName{};
  const std::string where = folder.empty() || folder == "." ? ""
                            : folder.back() == '/'          ? folder
                                                            : folder + "/";
  constexpr int kMostNumbers = 99999;
  for (int n = 1; n <= kMostNumbers; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string path = where + stem + number + suffix;
    // Made exclusively: a name that anything has (a file, a link, even one
    // that leads nowhere, a folder) is skipped.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = CannotWrite(path, std::strerror(errno));
      return false;
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    if (!known) {
      error = CannotWrite(path, std::strerror(errno));
      unlink(path.c_str());
      return false;
    }
    taken = TakenName{path, st.st_dev, st.st_ino};
    return true;
  }
  error = "no free name " + EchoName(where + stem + "NNNN" + suffix) + " left";
  return false;
}

void ReleaseTakenName(const TakenName& taken) {
  if (!taken.path.empty() && IsTakenFile(taken.path.c_str(), taken.device, taken.inode)) {
    unlink(taken.path.c_str());
  }
}

void ProtectInput(const std::string& path, const std::string& what) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  inputs.push_back({what, path, st.st_dev, st.st_ino});
}

void ForgetInputs() { inputs.clear(); }

bool ReplacesAnInput(const std::string& path, std::string& why) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && IsInput(st, why);
}

bool WriteFileWhole(const std::string& path, const void* data, size_t bytes, std::string& error) {
  return WriteFileWhole(path, error, [&](FILE* file, std::string& why) {
    if (std::fwrite(data, 1, bytes, file) == bytes) return true;
    why = std::strerror(errno);
    return false;
  });
}

FILE* CreateScratchBeside(const std::string& path, std::string& error) {
  std::string target, temp;
  InstallHandlers();
  const int fd = CreateTemporary(path, nullptr, target, temp, error);
  if (fd < 0) return nullptr;
  // Nameless from here on: only the descriptor holds it.
  unlink(temp.c_str());
  FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    error = CannotWrite(path, std::strerror(errno));
    close(fd);
  }
  return file;
}

bool OpenStreamed(const std::string& path, StreamedFile& streamed, std::string& error) {
  if (streamed.file != nullptr) AbandonStreamed(streamed);
  return detail::CreateBeside(path, true, streamed, error) != nullptr;
}

bool FlushStreamed(StreamedFile& streamed, std::string& error) {
  if (streamed.file == nullptr) {
    error = CannotWrite(streamed.path, "not open");
    return false;
  }
  if (std::fflush(streamed.file) != 0 || std::ferror(streamed.file)) {
    error = CannotWrite(streamed.path, std::strerror(errno));
    return false;
  }
  return true;
}

bool FinishStreamed(StreamedFile& streamed, std::string& error) {
  if (streamed.file == nullptr) {
    error = CannotWrite(streamed.path, "not open");
    return false;
  }
  return detail::FinishBeside(streamed, true, "", error);
}

void AbandonStreamed(StreamedFile& streamed) {
  if (streamed.file == nullptr) return;
  std::fclose(streamed.file);
  streamed.file = nullptr;
  unlink(streamed.tempPath.c_str());
  ReleaseSlot(streamed.slot);
}

}  // namespace host
