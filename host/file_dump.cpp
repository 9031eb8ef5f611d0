#include "host/file_dump.h"

#include <fstream>

namespace host {

bool WriteHostFile(const std::string& path, const void* data, size_t bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), std::streamsize(bytes));
  return bool(file);
}

}  // namespace host
