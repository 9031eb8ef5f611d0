// PNG files of 8-bit RGB pictures, through libpng.
#pragma once

#include <string>

#include "host/outputs/file_write.h"
#include "platform/emulated/machine.h"

namespace host {

// Write `picture` as an 8-bit RGB PNG. The file holds nothing but the
// pixels (no time stamp), so the same picture gives the same bytes.
bool WritePng(const std::string& path, const machine::Picture& picture, std::string& error);
// The same over a taken name only (host/outputs/file_write.h: WriteOverTakenName).
bool WritePngOverTakenName(const TakenName& taken, const machine::Picture& picture, std::string& error);

// Read a PNG into an 8-bit RGB picture (palette, grey and 16-bit files are
// converted; alpha is dropped).
bool ReadPng(const std::string& path, machine::Picture& picture, std::string& error);

}  // namespace host
