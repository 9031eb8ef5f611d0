// Host input files (scripts, adapter captures): read without blocking in
// open() on a FIFO, without reading a device without end, and bounded.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/emulated/machine.h"

namespace machine {

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

InputRead ReadInputFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                        std::string& why) {
  bytes.clear();
  // O_NONBLOCK: opening a FIFO nobody writes to returns at once.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    why = std::strerror(errno);
    return InputRead::kCannotOpen;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    why = std::strerror(errno);
    return InputRead::kCannotOpen;
  }
  const bool pipe = S_ISFIFO(st.st_mode);
  if (!pipe && !S_ISREG(st.st_mode)) {
    why = KindName(st.st_mode);
    return InputRead::kCannotOpen;
  }
  if (!pipe) {
    if (uint64_t(st.st_size) > limit) return InputRead::kTooLong;
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  }
  // Sizes of files in /proc and the like are not to be trusted: read up to
  // one byte past the limit whatever st_size says.
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got > 0) {
      if (bytes.size() + size_t(got) > limit) {
        bytes.clear();
        return InputRead::kTooLong;
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    if (pipe && errno == EAGAIN) {
      pollfd wait{file.fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, kInputPipeWaitMs);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
      why = "nothing came through the pipe for " + std::to_string(kInputPipeWaitMs / 1000) + " s";
      bytes.clear();
      return InputRead::kCannotOpen;
    }
    why = std::strerror(errno);
    bytes.clear();
    return InputRead::kCannotOpen;
  }
  if (pipe && bytes.empty()) {
    why = "a pipe nothing came through (a FIFO no program writes to?)";
    return InputRead::kCannotOpen;
  }
  return InputRead::kOk;
}

}  // namespace machine
