// Files the host writes (shots, video dumps, the terrain dump) appear whole
// or not at all: the bytes go to a new file of a fresh name beside the
// target, made by us and by nobody else, which is renamed over the target
// once it is complete. A half-written picture is never seen under its
// name, and a name planted beside it (a link to somebody's file) is never
// written through.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

// Writes the file `path` through `write`, which fills the open file and
// returns false (with `why`) when it cannot. False with `error` set when
// anything fails; nothing is left beside `path` then.
template <typename Writer>
bool WriteFileWhole(const std::string& path, std::string& error, Writer&& write);

// The same for a block of bytes.
bool WriteFileWhole(const std::string& path, const void* data, size_t bytes, std::string& error);

// ------------------------------------------------------------------------

namespace detail {
// A new file beside `path`, opened for writing; nullptr when none can be made.
FILE* CreateBeside(const std::string& path, std::string& tempPath);
// Closes `file` and renames it over `path`, or removes it when `written` is
// false or anything fails.
bool FinishBeside(FILE* file, const std::string& tempPath, const std::string& path, bool written,
                  const std::string& why, std::string& error);
}  // namespace detail

template <typename Writer>
bool WriteFileWhole(const std::string& path, std::string& error, Writer&& write) {
  std::string tempPath;
  FILE* file = detail::CreateBeside(path, tempPath);
  if (file == nullptr) {
    error = "cannot write '" + path + "'";
    return false;
  }
  std::string why;
  const bool written = write(file, why);
  return detail::FinishBeside(file, tempPath, path, written, why, error);
}

}  // namespace host
