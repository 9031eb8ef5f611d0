// Host files the programs' host requests write (tankfield's terrain dump).
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Writes `bytes` bytes at `data` to the host file `path`, replacing it.
// False when it cannot be written.
bool WriteHostFile(const std::string& path, const void* data, size_t bytes);

}  // namespace host
