// DOS services: read-only files on drive C: (a host folder), the heap, the
// console and program exit.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/devices.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFirstHandle = 5;
constexpr int kMaxOpenFiles = 15;

fs::path root = ".";
FILE* files[kMaxOpenFiles] = {};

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

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The host entry of `dir` that a DOS name stands for: the exact name if it
// exists, else the first in byte order of those that differ only by case
// (so the choice does not depend on the directory's order). False when
// there is none.
bool FindEntry(const fs::path& dir, const std::string& name, fs::path& found) {
  std::error_code ec;
  // The exact name costs one look-up; reading the whole directory is for
  // names given in another case.
  if (!name.empty() && name != "." && name != ".." && fs::exists(fs::symlink_status(dir / name, ec))) {
    found = dir / name;
    return true;
  }
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  std::string best;
  for (const fs::directory_entry& entry : it) {
    const std::string host = entry.path().filename().string();
    if (host == name) {
      found = entry.path();
      return true;
    }
    if (SameIgnoringCase(host, name) && (best.empty() || host < best)) best = host;
  }
  if (best.empty()) return false;
  found = dir / best;
  return true;
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Resolves a DOS path to a host file; a DOS error code when it names none.
uint16_t Resolve(const char* dosPath, fs::path& result) {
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

  // The current directory is the root, so a leading separator changes nothing.
  std::vector<fs::path> dirs{root};
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (dirs.size() == 1) return pc::kDosPathNotFound;
      dirs.pop_back();
      continue;
    }
    fs::path next;
    if (!FindEntry(dirs.back(), part, next) || !IsDirectory(next)) return pc::kDosPathNotFound;
    dirs.push_back(next);
  }
  if (name.empty()) return pc::kDosFileNotFound;
  if (name == ".") return pc::kDosAccessDenied;
  if (name == "..") return dirs.size() == 1 ? pc::kDosPathNotFound : pc::kDosAccessDenied;
  if (!FindEntry(dirs.back(), name, result)) return pc::kDosFileNotFound;
  if (IsDirectory(result)) return pc::kDosAccessDenied;
  return pc::kDosOk;
}

FILE* OpenFile(uint16_t handle) {
  const int slot = int(handle) - kFirstHandle;
  return slot >= 0 && slot < kMaxOpenFiles ? files[slot] : nullptr;
}

void CloseAll() {
  for (FILE*& f : files) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
}

void FreeAll() {
  for (auto& [block, bytes] : blocks) std::free(block);
  blocks.clear();
  heapInUse = 0;
}

}  // namespace

void DosPowerOn(const machine::Settings& settings) {
  root = settings.dataDir.empty() ? fs::path(".") : fs::path(settings.dataDir);
  CloseAll();
  FreeAll();
  heapLimit = settings.heapLimit;
}

}  // namespace platform

namespace machine {
uint32_t HeapInUse() { return platform::heapInUse; }
}  // namespace machine

namespace pc {

uint16_t DosOpen(const char* path, uint16_t& handle) {
  using namespace platform;
  Tick();
  fs::path host;
  if (const uint16_t error = Resolve(path, host); error != kDosOk) return error;
  for (int slot = 0; slot < kMaxOpenFiles; ++slot) {
    if (files[slot] != nullptr) continue;
    files[slot] = std::fopen(host.c_str(), "rb");
    if (files[slot] == nullptr) return kDosAccessDenied;
    handle = uint16_t(kFirstHandle + slot);
    return kDosOk;
  }
  return kDosTooManyFiles;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  using namespace platform;
  Tick();
  got = 0;
  FILE* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  if (count == 0) return kDosOk;
  got = uint16_t(std::fread(buffer, 1, count, f));
  if (std::ferror(f)) {
    std::clearerr(f);
    return kDosAccessDenied;
  }
  return kDosOk;
}

uint16_t DosSeek(uint16_t handle, uint32_t offset) {
  using namespace platform;
  Tick();
  FILE* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  // Beyond the end is allowed: later reads give nothing.
  if (fseeko(f, off_t(offset), SEEK_SET) != 0) return kDosAccessDenied;
  return kDosOk;
}

uint16_t DosClose(uint16_t handle) {
  using namespace platform;
  Tick();
  FILE* f = OpenFile(handle);
  if (f == nullptr) return kDosInvalidHandle;
  std::fclose(f);
  files[handle - kFirstHandle] = nullptr;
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
  machine::EndProgram(code);
}

}  // namespace pc
