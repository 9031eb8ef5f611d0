#include "host/file_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace detail {

FILE* CreateBeside(const std::string& path, std::string& tempPath) {
  // mkstemp makes the file itself (O_CREAT | O_EXCL, mode 0600), so no
  // earlier file or link of that name can be used; the mode is widened to
  // what a plain fopen would have given.
  std::string name = path + ".XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(name.c_str());
    return nullptr;
  }
  tempPath = std::move(name);
  return file;
}

bool FinishBeside(FILE* file, const std::string& tempPath, const std::string& path, bool written,
                  const std::string& why, std::string& error) {
  written = std::fflush(file) == 0 && !std::ferror(file) && written;
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(tempPath.c_str(), path.c_str()) != 0) {
    std::remove(tempPath.c_str());
    error = "cannot write '" + path + "'" + (why.empty() ? "" : ": " + why);
    return false;
  }
  return true;
}

}  // namespace detail

bool WriteFileWhole(const std::string& path, const void* data, size_t bytes, std::string& error) {
  return WriteFileWhole(path, error, [&](FILE* file, std::string&) {
    return std::fwrite(data, 1, bytes, file) == bytes;
  });
}

}  // namespace host
