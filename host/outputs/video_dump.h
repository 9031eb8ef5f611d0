// Video dumps: at every video mode set the program asks for, the whole
// installed video memory goes to DIR/VMEM000.BIN, VMEM001.BIN, ... in
// order, raw, TotalMemory x 64 KB bytes each. The DOS build writes the same
// files from a real PC (VIDEODUMP=DIR), so the two can be compared byte for
// byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

// The name of dump number `index` (0 for the first): "VMEM000.BIN".
std::string VideoDumpName(uint32_t index);

// Write `memory` to DIR/NAME whole or not at all (host/outputs/file_write.h).
bool WriteVideoDump(const std::string& path, std::span<const uint8_t> memory, std::string& error);

// Install the PC's mode-set hook so that dumps go to `dir`, numbered from
// 0. A dump that cannot be written stops the program with exit code 74.
void StartVideoDump(const std::string& dir, const std::string& programName);
// Remove the hook.
void StopVideoDump();

}  // namespace host
