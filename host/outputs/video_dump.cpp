/*
 * Writes the memory passed to the mode-set hook to a numbered file at each call. Starting stores
 * the folder, program name and first index that the hook reads, then installs it.
 */
#include "host/outputs/video_dump.h"

#include <cstdio>
#include <filesystem>

#include "host/outputs/file_write.h"
#include "host/host.h"
#include "platform/emulated/machine.h"

namespace host {

namespace {

std::string folder;
std::string program;
uint32_t nextIndex = 0;

void DumpAtModeSet(std::span<const uint8_t> memory) {
  const std::string path = (std::filesystem::path(folder) / VideoDumpName(nextIndex)).string();
  std::string error;
  if (!WriteVideoDump(path, memory, error)) {
    std::fprintf(stderr, "%s: video dump: %s\n", program.c_str(), error.c_str());
    machine::EndProgram(kExitCannotWrite);
  }
  ++nextIndex;
}

}  // namespace

std::string VideoDumpName(uint32_t index) {
  char name[32];
  // Three digits are a minimum: 7 gives VMEM007.BIN, 1000 gives VMEM1000.BIN.
  std::snprintf(name, sizeof name, "VMEM%03u.BIN", index);
  return name;
}

bool WriteVideoDump(const std::string& path, std::span<const uint8_t> memory, std::string& error) {
  return WriteFileWhole(path, memory.data(), memory.size(), error);
}

void StartVideoDump(const std::string& dir, const std::string& programName) {
  folder = dir;
  program = programName;
  // Numbering restarts here, so a second start in the same folder reuses the names from
  // VMEM000.BIN on.
  nextIndex = 0;
  machine::SetModeSetHook(DumpAtModeSet);
}

void StopVideoDump() { machine::SetModeSetHook(nullptr); }

}  // namespace host
