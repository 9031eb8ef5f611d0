// DOS services: read-only files on drive C: (a host folder), the heap, the
// console and program exit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/emulated/devices.h"

namespace platform {
namespace {

constexpr uint16_t kFirstHandle = 5;
constexpr int kMaxOpenFiles = 15;

// Drive C:, the data folder: names are looked up relative to it, through a
// descriptor of the folder opened at power-on (a short walk for the
// system), or through its path where it cannot be opened so.
std::string root = ".";
int rootFd = -1;

int Base() { return rootFd >= 0 ? rootFd : AT_FDCWD; }
// A path below the root ("" for the root itself) as the system calls take it.
std::string AtPath(const std::string& below) {
  if (rootFd >= 0) return below.empty() ? std::string(".") : below;
  return below.empty() ? root : root + '/' + below;
}

// An open file: its host descriptor, the DOS file position, and the bytes
// of the file from `bufferStart` on, so that a program reading a picture a
// pixel at a time costs a system call a block, not a call a read.
constexpr uint32_t kFileBuffer = 4096;
struct OpenDosFile {
  int fd = -1;
  std::string host;  // the name it was opened by, below the root
  dev_t device = 0;  // and the file it is
  ino_t inode = 0;
  uint64_t position = 0;
  uint64_t bufferStart = 0;
  uint32_t buffered = 0;
  uint8_t* buffer = nullptr;  // its slot of fileBuffers
};
OpenDosFile files[kMaxOpenFiles];
// Apart from the records, so that setting up the records at start touches
// none of these pages.
uint8_t fileBuffers[kMaxOpenFiles][kFileBuffer];

uint32_t heapLimit = 0;
uint32_t heapInUse = 0;
// The live heap blocks and their sizes. When the process ends, whatever a
// program left allocated (a run-time error ends it without cleaning up) goes
// with the machine.
struct HeapBlocks : std::unordered_map<void*, uint32_t> {
  ~HeapBlocks() {
    for (auto& [block, bytes] : *this) std::free(block);
  }
};
HeapBlocks blocks;

bool programExited = false;
std::string lastFailedOpen;  // machine::LastFailedOpen

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// What a host entry is, links followed: a folder, a regular file, or
// something a DOS program cannot open (a device, a FIFO, a socket, a link
// that loops, a folder we may not search) -- or nothing at all (a dangling
// link). One stat.
enum class Kind { kFolder, kFile, kOther, kMissing };

Kind KindOf(const std::string& path, struct stat* found = nullptr) {
  struct stat st {};
  if (::fstatat(Base(), AtPath(path).c_str(), &st, 0) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Kind::kMissing : Kind::kOther;
  }
  if (found != nullptr) *found = st;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  return Kind::kOther;
}

// True when `path` names an entry of its folder at all, a dangling link
// included.
bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::fstatat(Base(), AtPath(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + '/' + name; }

// The names in a folder below the root; false when it cannot be read.
bool ListFolder(const std::string& dir, std::vector<std::string>& names) {
  const int fd = ::openat(Base(), AtPath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return true;
}

// The host entry of `dir` that a DOS name stands for, among the entries
// whose names differ from it at most by case: those of the kind wanted (a
// folder for a path component, a file for the last name) before the
// others, then the exact name, then the first in byte order (so the
// choice does not depend on the directory's order). False when there is
// none; `kind` is what the entry found is, `status` its stat where it is a
// folder or a file.
bool FindEntry(const std::string& dir, const std::string& name, Kind wanted, std::string& found, Kind& kind,
               struct stat& status) {
  if (name.empty() || name == "." || name == "..") return false;
  // The exact name of the right kind costs one stat; reading the whole
  // directory is for names given in another case or of the wrong kind.
  const std::string exactPath = Join(dir, name);
  struct stat exactStatus {};
  const Kind exactKind = KindOf(exactPath, &exactStatus);
  if (exactKind == wanted) {
    found = exactPath;
    kind = exactKind;
    status = exactStatus;
    return true;
  }
  const bool exact = exactKind == Kind::kFolder || exactKind == Kind::kFile || EntryExists(exactPath);
  std::vector<std::string> names;
  if (!ListFolder(dir, names)) {
    if (!exact) return false;
    found = exactPath;
    kind = exactKind;
    status = exactStatus;
    return true;
  }
  // Rank: 0 the right kind, 1 another; within a rank the exact name, then
  // byte order.
  int bestRank = 2;
  bool bestExact = false;
  std::string best;
  Kind bestKind = Kind::kMissing;
  struct stat bestStatus {};
  for (const std::string& host : names) {
    if (!SameIgnoringCase(host, name)) continue;
    struct stat entryStatus {};
    const Kind entryKind = KindOf(Join(dir, host), &entryStatus);
    const int rank = entryKind == wanted ? 0 : 1;
    const bool isExact = host == name;
    const bool better = rank < bestRank || (rank == bestRank && !bestExact && (isExact || host < best));
    if (better) {
      bestRank = rank;
      bestExact = isExact;
      best = host;
      bestKind = entryKind;
      bestStatus = entryStatus;
    }
  }
  if (best.empty()) return false;
  found = Join(dir, best);
  kind = bestKind;
  status = bestStatus;
  return true;
}

// Resolves a DOS path to a host file; a DOS error code when it names none.
// The last name must be a regular file (links followed): a folder, a
// device, a FIFO or a socket is "access denied", as DOS answers for a
// directory; a link that leads nowhere is "file not found"; one that loops
// is "access denied". `status` is the file's stat.
uint16_t Resolve(const char* dosPath, std::string& result, struct stat& status) {
  std::string path = dosPath ? dosPath : "";
  if (path.size() >= 2 && path[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return pc::kDosPathNotFound;
    path.erase(0, 2);
  }
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const std::string name = parts.back();
  parts.pop_back();

  // A path whose names all stand for themselves and that leads to a
  // regular file as written is what the walk below would find (it prefers
  // the exact names of the right kind): one stat for the whole path
  // instead of one a name.
  const auto plain = [](const std::string& part) { return !part.empty() && part != "." && part != ".."; };
  if (plain(name) && std::all_of(parts.begin(), parts.end(), plain)) {
    std::string exact;
    for (const std::string& part : parts) exact += part + '/';
    exact += name;
    if (KindOf(exact, &status) == Kind::kFile) {
      result = std::move(exact);
      return pc::kDosOk;
    }
  }

  // The current directory is the root, so a leading separator changes nothing.
  std::vector<std::string> dirs{std::string()};
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (dirs.size() == 1) return pc::kDosPathNotFound;
      dirs.pop_back();
      continue;
    }
    std::string next;
    Kind kind = Kind::kMissing;
    struct stat folder {};
    if (!FindEntry(dirs.back(), part, Kind::kFolder, next, kind, folder) || kind != Kind::kFolder) {
      return pc::kDosPathNotFound;
    }
    dirs.push_back(std::move(next));
  }
  if (name.empty()) return pc::kDosFileNotFound;
  if (name == ".") return pc::kDosAccessDenied;
  if (name == "..") return dirs.size() == 1 ? pc::kDosPathNotFound : pc::kDosAccessDenied;
  Kind kind = Kind::kMissing;
  if (!FindEntry(dirs.back(), name, Kind::kFile, result, kind, status)) return pc::kDosFileNotFound;
  switch (kind) {
    case Kind::kFile: return pc::kDosOk;
    case Kind::kMissing: return pc::kDosFileNotFound;
    default: return pc::kDosAccessDenied;
  }
}

// The host files the program has opened since power-on (device, inode):
// its inputs, which the host's outputs never replace.
std::vector<std::pair<dev_t, ino_t>> filesRead;

void NoteFileRead(const struct stat& st) {
  const std::pair<dev_t, ino_t> file{st.st_dev, st.st_ino};
  if (std::find(filesRead.begin(), filesRead.end(), file) == filesRead.end()) filesRead.push_back(file);
}

// Opens a resolved host file for reading without ever waiting: O_NONBLOCK
// keeps a FIFO put in place after the look-up from blocking the open, and
// only a regular file is kept (reads of a regular file never wait, so the
// flag may stay). The descriptor, or -1 with the DOS error.
//
// The descriptor of the file closed last is kept for a program that opens
// the same file again (pictures are read twice, the cursor three times):
// it is taken again when the name still leads to the same file (`resolved`
// is the name's stat, just taken), so a reopen reads the file as it is now.
struct KeptFile {
  int fd = -1;
  std::string host;
  dev_t device = 0;
  ino_t inode = 0;
};
KeptFile kept;

void DropKept() {
  if (kept.fd >= 0) ::close(kept.fd);
  kept.fd = -1;
  kept.host.clear();
}

int OpenRegular(const std::string& host, const struct stat& resolved, OpenDosFile& file, uint16_t& error) {
  if (kept.fd >= 0 && kept.host == host && kept.device == resolved.st_dev && kept.inode == resolved.st_ino) {
    file.fd = kept.fd;
    file.host = std::move(kept.host);
    file.device = kept.device;
    file.inode = kept.inode;
    kept.fd = -1;
    kept.host.clear();
    return file.fd;
  }
  const int fd = ::openat(Base(), AtPath(host).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? pc::kDosFileNotFound : pc::kDosAccessDenied;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = pc::kDosAccessDenied;
    return -1;
  }
  file.fd = fd;
  file.host = host;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  NoteFileRead(st);
  return fd;
}

OpenDosFile* OpenFile(uint16_t handle) {
  const int slot = int(handle) - kFirstHandle;
  return slot >= 0 && slot < kMaxOpenFiles && files[slot].fd >= 0 ? &files[slot] : nullptr;
}

// Closes a DOS file; with `keep`, its descriptor becomes the kept one.
void CloseFile(OpenDosFile& file, bool keep) {
  if (keep) {
    DropKept();
    kept = {file.fd, std::move(file.host), file.device, file.inode};
  } else {
    ::close(file.fd);
  }
  file.fd = -1;
  file.host.clear();
  file.position = file.bufferStart = 0;
  file.buffered = 0;
}

void CloseAll() {
  for (OpenDosFile& f : files) {
    if (f.fd >= 0) CloseFile(f, false);
  }
  DropKept();
}

// Reads up to `count` bytes at the file's position; false when the host
// read fails (`got` then says how many came before).
bool ReadAt(OpenDosFile& file, uint8_t* to, uint32_t count, uint32_t& got) {
  got = 0;
  while (got < count) {
    if (file.position >= file.bufferStart && file.position < file.bufferStart + file.buffered) {
      const uint64_t offset = file.position - file.bufferStart;
      const uint32_t take = std::min<uint64_t>(count - got, file.buffered - offset);
      std::memcpy(to + got, file.buffer + offset, take);
      got += take;
      file.position += take;
      continue;
    }
    ssize_t n;
    do {
      n = ::pread(file.fd, file.buffer, kFileBuffer, off_t(file.position));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      file.buffered = 0;
      return false;
    }
    file.bufferStart = file.position;
    file.buffered = uint32_t(n);
    if (n == 0) break;  // the end of the file
  }
  return true;
}

void FreeAll() {
  for (auto& [block, bytes] : blocks) std::free(block);
  blocks.clear();
  heapInUse = 0;
}

}  // namespace

void DosPowerOn(const machine::Settings& settings) {
  root = settings.dataDir.empty() ? std::string(".") : settings.dataDir;
  if (rootFd >= 0) ::close(rootFd);
  rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  CloseAll();
  FreeAll();
  heapLimit = settings.heapLimit;
  programExited = false;
  filesRead.clear();
  lastFailedOpen.clear();
}

}  // namespace platform

namespace machine {
uint32_t HeapInUse() { return platform::heapInUse; }
bool ProgramExited() { return platform::programExited; }
bool ProgramReadFile(uint64_t device, uint64_t inode) {
  for (const auto& [d, i] : platform::filesRead) {
    if (uint64_t(d) == device && uint64_t(i) == inode) return true;
  }
  return false;
}
const std::string& LastFailedOpen() { return platform::lastFailedOpen; }
}  // namespace machine

namespace pc {

uint16_t DosOpen(const char* path, uint16_t& handle) {
  using namespace platform;
  Tick();
  std::string host;
  struct stat status {};
  if (const uint16_t error = Resolve(path, host, status); error != kDosOk) {
    lastFailedOpen = path;
    return error;
  }
  for (int slot = 0; slot < kMaxOpenFiles; ++slot) {
    if (files[slot].fd >= 0) continue;
    uint16_t error = kDosOk;
    if (OpenRegular(host, status, files[slot], error) < 0) {
      lastFailedOpen = path;
      return error;
    }
    files[slot].buffer = fileBuffers[slot];
    files[slot].position = files[slot].bufferStart = 0;
    files[slot].buffered = 0;
    handle = uint16_t(kFirstHandle + slot);
    return kDosOk;
  }
  return kDosTooManyFiles;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  using namespace platform;
  Tick();
  got = 0;
  OpenDosFile* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  if (count == 0) return kDosOk;
  uint32_t read = 0;
  const bool ok = ReadAt(*f, static_cast<uint8_t*>(buffer), count, read);
  got = uint16_t(read);
  return ok ? kDosOk : kDosAccessDenied;
}

uint16_t DosSeek(uint16_t handle, uint32_t offset) {
  using namespace platform;
  Tick();
  OpenDosFile* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  // Beyond the end is allowed: later reads give nothing.
  f->position = offset;
  return kDosOk;
}

uint16_t DosClose(uint16_t handle) {
  using namespace platform;
  Tick();
  OpenDosFile* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  CloseFile(*f, true);
  return kDosOk;
}

void* DosAlloc(uint32_t bytes) {
  using namespace platform;
  Tick();
  if (uint64_t(heapInUse) + bytes > heapLimit) return nullptr;
  // A block of 0 bytes still gets an address of its own.
  void* block = std::calloc(bytes ? bytes : 1, 1);
  if (block == nullptr) return nullptr;
  blocks[block] = bytes;
  heapInUse += bytes;
  return block;
}

void DosFree(void* block, uint32_t bytes) {
  using namespace platform;
  Tick();
  if (block == nullptr) return;
  const auto it = blocks.find(block);
  if (it == blocks.end() || it->second != bytes) {
    // A program fault: report it; never free what is not a live block.
    std::fprintf(stderr, "DosFree: block %p freed with %u bytes, %s\n", block, bytes,
                 it == blocks.end() ? "it is not an allocated block" : ("it has " + std::to_string(it->second)).c_str());
#ifndef NDEBUG
    std::abort();
#else
    if (it == blocks.end()) return;
#endif
  }
  heapInUse -= it->second;
  std::free(block);
  blocks.erase(it);
}

void ConsoleWrite(const char* text) {
  platform::Tick();
  std::fputs(text ? text : "", stderr);
  std::fflush(stderr);
}

void DosExit(uint8_t code) {
  platform::Tick();
  platform::programExited = true;
  machine::EndProgram(code);
}

}  // namespace pc
