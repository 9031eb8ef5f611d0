#include "host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/machine.h"

namespace host {

namespace {

// Decimal digits only, within [min, max].
bool ParseUnsigned(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result < min || result > max) return false;
  value = result;
  return true;
}

bool ParsePositiveReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double result = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(result) || result <= 0) {
    return false;
  }
  value = result;
  return true;
}

// One host option: its name, the name of its argument (empty for a flag),
// its help line, and how its value is taken (false: a bad value).
struct HostOption {
  const char* name;
  const char* argument;
  const char* help;
  std::function<bool(Options&, const std::string&, std::string&)> apply;
};

bool ApplyUnsigned(const std::string& value, uint64_t min, uint64_t max, uint32_t& target) {
  uint64_t parsed = 0;
  if (!ParseUnsigned(value, min, max, parsed)) return false;
  target = static_cast<uint32_t>(parsed);
  return true;
}

const std::vector<HostOption>& HostOptions() {
  static const std::vector<HostOption> table = {
      {"headless", "", "run without a window, on virtual time only",
       [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
      {"script", "FILE", "input from a script (wait, key, press, release, move, shot, shot-virtual)",
       [](Options& o, const std::string& v, std::string&) {
         o.scriptFile = v;
         return !v.empty();
       }},
      {"linger", "N", "retraces a headless run may go on after the script has ended (default 600)",
       [](Options& o, const std::string& v, std::string&) {
         return ApplyUnsigned(v, 0, std::numeric_limits<uint32_t>::max(), o.linger);
       }},
      {"seed", "N", "fixed seed of the random generator (default: from the clock)",
       [](Options& o, const std::string& v, std::string&) {
         o.fixedSeed = true;
         return ApplyUnsigned(v, 0, std::numeric_limits<uint32_t>::max(), o.seed);
       }},
      {"adapter", "NAME|FILE", "adapter profile: a built-in name or a file of captured VBE answers",
       [](Options& o, const std::string& v, std::string& error) {
         o.adapter = v;
         std::string why;
         if (machine::CheckAdapter(v, why)) return true;
         error = "bad adapter '" + v + "': " + why;
         return false;
       }},
      {"data", "DIR", "folder that stands for the DOS current directory (default: the bundled data)",
       [](Options& o, const std::string& v, std::string& error) {
         o.dataDir = v;
         std::error_code ec;
         if (std::filesystem::is_directory(v, ec)) return true;
         error = "--data: '" + v + "' is not a folder";
         return false;
       }},
      {"heap", "BYTES", "bytes the DOS heap can hand out (default 524288)",
       [](Options& o, const std::string& v, std::string&) {
         return ApplyUnsigned(v, 0, std::numeric_limits<uint32_t>::max(), o.heapBytes);
       }},
      {"video-dump", "DIR",
       "before every video mode set, write the whole video memory to DIR/VMEM000.BIN, VMEM001.BIN, ...",
       [](Options& o, const std::string& v, std::string& error) {
         o.videoDumpDir = v;
         std::error_code ec;
         if (std::filesystem::is_directory(v, ec)) return true;
         error = "--video-dump: '" + v + "' is not a folder";
         return false;
       }},
      {"record", "FILE", "write the input of a play in the window to FILE as a script",
       [](Options& o, const std::string& v, std::string&) {
         o.recordFile = v;
         return !v.empty();
       }},
      {"scale", "N", "window pixels per screen pixel, 1 to 16",
       [](Options& o, const std::string& v, std::string&) {
         return ApplyUnsigned(v, 1, 16, o.scale);
       }},
      {"sensitivity", "X[,Y]", "mouse sensitivity, mickeys per host mouse unit (default 1)",
       [](Options& o, const std::string& v, std::string&) {
         size_t comma = v.find(',');
         if (comma == std::string::npos) {
           if (!ParsePositiveReal(v, o.sensitivityX)) return false;
           o.sensitivityY = o.sensitivityX;
           return true;
         }
         return ParsePositiveReal(v.substr(0, comma), o.sensitivityX) &&
                ParsePositiveReal(v.substr(comma + 1), o.sensitivityY);
       }},
      {"fullscreen", "", "fill the screen with the window",
       [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
      {"stretch", "", "in full screen fill the screen, keeping the picture's shape (default: the largest whole-number scale, black around it)",
       [](Options& o, const std::string&, std::string&) { return o.stretch = true; }},
      {"help", "", "show this help and exit",
       [](Options& o, const std::string&, std::string&) { return o.help = true; }},
      {"version", "", "show the program's name and version and exit",
       [](Options& o, const std::string&, std::string&) { return o.version = true; }},
  };
  return table;
}

void UsageLine(std::string& out, const std::string& name, const std::string& argument,
               const std::string& help) {
  std::string left = "  --" + name + (argument.empty() ? "" : " " + argument);
  out += left;
  if (left.size() < 26) {
    out += std::string(26 - left.size(), ' ');
  } else {
    out += "\n" + std::string(26, ' ');
  }
  out += help + "\n";
}

}  // namespace

std::string Usage(const Program& program) {
  std::string out = "usage: " + program.name + " [options]\n\noptions:\n";
  for (const HostOption& option : HostOptions()) {
    UsageLine(out, option.name, option.argument, option.help);
  }
  if (!program.options.empty()) {
    out += "\n" + program.name + " options:\n";
    for (const ProgramOption& option : program.options) {
      UsageLine(out, option.name, option.argument, option.help);
    }
  }
  out += "\nbuilt-in adapters:";
  for (const std::string& adapter : machine::BuiltinAdapters()) out += " " + adapter;
  out += "\n\nexit codes: the program's own (0, or a run-time error's number), 64 bad option,\n"
         "65 bad script line, 69 no display, 124 still running after the script ended\n";
  return out;
}

ParseResult ParseOptions(int argc, char** argv, const Program& program, Options& options,
                         std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
      error = "unexpected argument '" + arg + "'";
      return ParseResult::kError;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inlineValue = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }

    // Find the option among the host's and then the program's own.
    const HostOption* hostOption = nullptr;
    for (const HostOption& option : HostOptions()) {
      if (name == option.name) hostOption = &option;
    }
    const ProgramOption* programOption = nullptr;
    if (!hostOption) {
      for (const ProgramOption& option : program.options) {
        if (name == option.name) programOption = &option;
      }
    }
    if (!hostOption && !programOption) {
      error = "unknown option '--" + name + "'";
      return ParseResult::kError;
    }

    bool takesValue = hostOption ? *hostOption->argument != '\0' : !programOption->argument.empty();
    if (takesValue && !inlineValue) {
      if (i + 1 >= argc) {
        error = "option '--" + name + "' needs a value";
        return ParseResult::kError;
      }
      value = argv[++i];
    } else if (!takesValue && inlineValue) {
      error = "option '--" + name + "' takes no value";
      return ParseResult::kError;
    }

    if (programOption) {
      if (programOption->value) *programOption->value = takesValue ? value : "1";
      continue;
    }
    std::string why;
    if (!hostOption->apply(options, value, why)) {
      error = why.empty() ? "bad value '" + value + "' for option '--" + name + "'" : why;
      return ParseResult::kError;
    }
  }

  if (options.help) return ParseResult::kHelp;
  if (options.version) return ParseResult::kVersion;
  if (options.headless && !options.recordFile.empty()) {
    error = "--record needs a window: it cannot be used with --headless";
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}

std::string ExecutableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return exe.parent_path().string();
}

std::string DefaultDataDir() {
  std::string dir = ExecutableDir();
  if (dir.empty()) return "data";
  std::filesystem::path beside = std::filesystem::path(dir) / "data";
  std::filesystem::path above = std::filesystem::path(dir).parent_path() / "data";
  std::error_code ec;
  if (!std::filesystem::is_directory(beside, ec) && std::filesystem::is_directory(above, ec)) {
    return above.string();
  }
  return beside.string();
}

}  // namespace host
