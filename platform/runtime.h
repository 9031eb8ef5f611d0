// The programs' run-time library, on top of the PC's DOS services: short
// strings, checked heap allocation and checked file access. A failed heap
// or file operation ends the program with a run-time error:
//
//   Runtime error NNN at PLACE.
//
// on the console, and exit code NNN (2 file not found, 3 path not found,
// 100 read past end of file, 203 heap overflow). Nothing is cleaned up.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

// A length-prefixed string of at most 255 single-byte characters.
struct ShortString {
  uint8_t length = 0;
  char chars[255] = {};

  ShortString() = default;
  ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  ShortString(const char* text) { Assign(text); }       // NOLINT: so that "literals" convert too
  // Keeps the first 255 characters.
  void Assign(std::string_view text);
  void Append(std::string_view text);
  std::string_view View() const { return {chars, length}; }
};

// Run-time error numbers.
enum : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kReadPastEnd = 100,
  kHeapOverflow = 203,
};

// Report "Runtime error NNN at PLACE." and end the program with exit code
// `number`.
[[noreturn]] void RunError(uint16_t number, const char* place);

// Allocate `bytes` from the heap; ends the program with error 203 when the
// heap cannot hold them.
void* GetMem(uint32_t bytes, const char* place);
// Give back a block with the size it was allocated with.
void FreeMem(void* block, uint32_t bytes);

// An open file. Each operation ends the program with the DOS error as its
// run-time error number when it fails.
struct File {
  uint16_t handle = 0;
  bool open = false;
};

void Reset(File& file, const ShortString& name, const char* place);
// Reads exactly `count` bytes; a short read ends the program with error 100.
void BlockRead(File& file, void* buffer, uint16_t count, const char* place);
void Seek(File& file, uint32_t offset, const char* place);
void Close(File& file, const char* place);

}  // namespace rt
