// The executable's entry: host options, the emulated PC, a back-end, and
// the program run on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// An option of one program only (for example tankfield's --dump-terrain).
struct ProgramOption {
  std::string name;   // without the leading dashes
  std::string argument;  // name of its argument, empty for a flag
  std::string help;
  std::string* value;    // filled with the argument (or "1" for a flag)
};

// The part of video memory a program draws on, as its driver keeps it:
// the current page's first line, and the width and height in pixels of
// its drawing area (a script's shot-virtual takes it).
struct DrawingArea {
  uint32_t firstLine = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Program {
  std::string name;     // "tankfield", "hlstest"
  std::string version;
  // Runs the program as DOS would: driver start-up, main routine; its
  // return is a normal end with exit code 0.
  void (*entry)();
  std::vector<ProgramOption> options;
  // Its drawing area now; without one a shot-virtual takes video memory
  // from its first line on, as wide as a logical line.
  DrawingArea (*drawingArea)() = nullptr;
};

// Exit codes of the host besides the program's own (0, or the number of a
// run-time error).
enum : int {
  kExitBadOption = 64,   // unknown option, bad value, unusable adapter
  kExitBadScript = 65,   // a script line that cannot be parsed, a script too long, or
                         // commands left when the program ended
  kExitCannotOpen = 66,  // an input file (script, adapter capture) cannot be opened or read
  kExitNoDisplay = 69,   // no window could be opened
  kExitCannotWrite = 74,  // a shot could not be written; --help or --version output lost
  kExitLingered = 124,   // still running long after the script ended
};

// Text from the command line or a file as a message shows it: quoted, at
// most kEchoBytes bytes of it (then "...", and how long it was), bytes
// other than printable ASCII as \xNN, so that a NUL cannot cut the message
// short and a long value does not flood the terminal.
// (`most` other than kEchoBytes: for a name that must be shown whole.)
constexpr size_t kEchoBytes = 64;
std::string Echo(const std::string& text, size_t most = kEchoBytes);
// A file name as every message shows one: Echo'd, cut only beyond the
// longest path the system takes.
constexpr size_t kEchoNameBytes = 4096;
inline std::string EchoName(const std::string& name) { return Echo(name, kEchoNameBytes); }

// Parse the options, power on the PC, run the program, return the exit code.
int Run(int argc, char** argv, const Program& program);

}  // namespace host
