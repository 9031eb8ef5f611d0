// The programs' run-time library: short strings, checked heap and files.
#include "platform/runtime.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"

namespace rt {

void ShortString::Assign(std::string_view text) {
  length = uint8_t(std::min<size_t>(text.size(), sizeof chars));
  std::memcpy(chars, text.data(), length);
}

void ShortString::Append(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), sizeof chars - length);
  std::memcpy(chars + length, text.data(), n);
  length = uint8_t(length + n);
}

void RunError(uint16_t number, const char* place) {
  // Built by hand: the DOS build has no formatted output.
  char line[320];
  size_t n = 0;
  auto put = [&](const char* text) {
    while (*text != 0 && n + 1 < sizeof line) line[n++] = *text++;
  };
  // The number in decimal, at least three digits.
  char digits[6] = {};
  int first = 5;
  for (unsigned value = number; value != 0 || first > 2; value /= 10) digits[--first] = char('0' + value % 10);
  put("Runtime error ");
  put(digits + first);
  put(" at ");
  put(place ? place : "");
  put(".\n");
  line[n] = 0;
  pc::ConsoleWrite(line);
  pc::DosExit(uint8_t(number));
}

void* GetMem(uint32_t bytes, const char* place) {
  void* block = pc::DosAlloc(bytes);
  if (block == nullptr) RunError(kHeapOverflow, place);
  return block;
}

void FreeMem(void* block, uint32_t bytes) { pc::DosFree(block, bytes); }

void Reset(File& file, const ShortString& name, const char* place) {
  char path[sizeof name.chars + 1];
  std::memcpy(path, name.chars, name.length);
  path[name.length] = 0;
  uint16_t handle = 0;
  if (const uint16_t error = pc::DosOpen(path, handle); error != pc::kDosOk) RunError(error, place);
  file.handle = handle;
  file.open = true;
}

void BlockRead(File& file, void* buffer, uint16_t count, const char* place) {
  uint16_t got = 0;
  if (const uint16_t error = pc::DosRead(file.handle, buffer, count, got); error != pc::kDosOk) RunError(error, place);
  if (got < count) RunError(kReadPastEnd, place);
}

void Seek(File& file, uint32_t offset, const char* place) {
  if (const uint16_t error = pc::DosSeek(file.handle, offset); error != pc::kDosOk) RunError(error, place);
}

void Close(File& file, const char* place) {
  if (const uint16_t error = pc::DosClose(file.handle); error != pc::kDosOk) RunError(error, place);
  file.open = false;
}

}  // namespace rt
