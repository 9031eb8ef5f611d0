// The executable's entry: host options, the emulated PC, a back-end, and
// the program run on them.
#pragma once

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

struct Program {
  std::string name;     // "tankfield", "hlstest"
  std::string version;
  // Runs the program as DOS would: driver start-up, main routine; its
  // return is a normal end with exit code 0.
  void (*entry)();
  std::vector<ProgramOption> options;
};

// Parse the options, power on the PC, run the program, return the exit code.
int Run(int argc, char** argv, const Program& program);

}  // namespace host
