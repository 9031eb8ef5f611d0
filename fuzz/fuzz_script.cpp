// The input-script parser: any text either parses or is refused with a
// message naming the line; it never crashes. What parses must make sense.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/scripts/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::ScriptCommand> commands;
  std::string error;
  if (!host::ParseScript(text, "fuzz.txt", commands, error)) {
    if (error.rfind("'fuzz.txt':", 0) != 0) fuzzing::Finding("a refusal that does not name the script");
    return 0;
  }
  int lastLine = 0;
  for (const host::ScriptCommand& command : commands) {
    if (command.line < lastLine || command.line < 1) fuzzing::Finding("line numbers out of order");
    lastLine = command.line;
    const bool isButton = command.kind == host::CommandKind::kPress ||
                          command.kind == host::CommandKind::kRelease;
    if (isButton && command.button != 1 && command.button != 2 && command.button != 4) {
      fuzzing::Finding("a button that is not left, right or middle");
    }
  }
  return 0;
}
