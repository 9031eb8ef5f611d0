/*
 * Turns a command line into an Options value through one table, whose rows hold an option's name,
 * its help text and the function that checks and stores its value. ParseOptions walks argv from
 * left to right and runs the matching row, ApplyHostOption runs one row by name, and Usage prints
 * the rows, so a new row reaches all three. Values are stored as they are met, so a later option
 * overrides an earlier one, and checks on two options together wait until the whole line is read.
 * The last functions find the data folder used when no option names one.
 */
#include "host/scripts/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "host/input/hotkeys.h"
#include "host/scripts/settings.h"
#include "host/outputs/video_capture.h"
#include "platform/emulated/machine.h"

// The installed data folder relative to the installed executables' folder
// (the build passes the one its install rules use).
#ifndef TANKFIELD_DATA_FROM_BIN
#define TANKFIELD_DATA_FROM_BIN "../share/tankfield"
#endif

namespace host {

namespace {

// Decimal digits only, within [min, max].
bool ParseUnsigned(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
  // Nineteen digits at most: 9999999999999999999 is still below 2 to the 64th (about 1.8e19), so
  // the sum below cannot wrap. An empty text has to be refused here, since the loop would take it
  // for 0.
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result < min || result > max) return false;
  // Written on success alone; a refused text leaves the caller's value as it was.
  value = result;
  return true;
}

// A mouse sensitivity: from kLeast to kMost mickeys per host unit (a
// hundredth of a mickey still moves after a hundred units; a hundred
// mickeys a unit already crosses a 640-pixel screen in a few units).
constexpr double kLeastSensitivity = 0.01, kMostSensitivity = 100.0;

// Reads with strtod, so its other spellings pass too: "5e-1" gives 0.5. The value is written only
// when the whole text is a number within the two limits.
bool ParsePositiveReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it otherwise, so a value left by an
  // earlier call would look like a failure.
  errno = 0;
  double result = std::strtod(text.c_str(), &end);
  // The end pointer must have reached the last byte: "1.5x" stops at the x and is refused. A NaN
  // needs the isfinite test, because it compares false with both limits.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(result) ||
      result < kLeastSensitivity || result > kMostSensitivity) {
    return false;
  }
  value = result;
  return true;
}

// Set by an option whose input file cannot be opened or read (exit 66
// rather than 64); cleared at the start of every parse.
bool inputUnreadable = false;

// One host option: its name, the name of its argument (empty for a flag),
// its help line, and how its value is taken (false: a bad value).
struct HostOption {
  // Without the leading dashes, which ParseOptions cuts off before it compares.
  const char* name;
  // More than help text: when it is not empty, ParseOptions demands a value, and takes the next
  // argument if there was no '='.
  const char* argument;
  const char* help;
  // Gets the options to write to, the value as typed and a message to fill in. A failure that
  // leaves the message empty makes the caller word a general "bad value" one.
  std::function<bool(Options&, const std::string&, std::string&)> apply;
};

// The narrowing loses nothing as long as `max` fits in 32 bits, which holds for the callers here
// (4294967295 at most). A refused value leaves `target` alone.
bool ApplyUnsigned(const std::string& value, uint64_t min, uint64_t max, uint32_t& target) {
  uint64_t parsed = 0;
  if (!ParseUnsigned(value, min, max, parsed)) return false;
  target = static_cast<uint32_t>(parsed);
  return true;
}

// Built at the first call and kept until the program ends, so a pointer to a row stays good. The
// order of the rows is their order in the help text.
const std::vector<HostOption>& HostOptions() {
  static const std::vector<HostOption> table = {
      {"headless", "", "run without a window, on virtual time only",
       [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
      {"script", "FILE", "input from a script (seed, wait, key, press, release, move, shot, shot-virtual, record)",
       [](Options& o, const std::string& v, std::string&) {
         // Only an empty name is refused here; the file is not opened by this row.
         o.scriptFile = v;
         return !v.empty();
       }},
      {"linger", "N", "retraces a headless run may go on after the script has ended (default 600)",
       [](Options& o, const std::string& v, std::string&) {
         return ApplyUnsigned(v, 0, std::numeric_limits<uint32_t>::max(), o.linger);
       }},
      {"seed", "N", "fixed seed of the random generator (default: from the clock)",
       [](Options& o, const std::string& v, std::string&) {
         // 0 is a valid seed, so a flag of its own tells a given seed from none.
         o.fixedSeed = true;
         return ApplyUnsigned(v, 0, std::numeric_limits<uint32_t>::max(), o.seed);
       }},
      {"adapter", "NAME|FILE", "adapter profile: a built-in name or a file of captured VBE answers",
       [](Options& o, const std::string& v, std::string& error) {
         // A capture is read here, once: a pipe (`<(cat FILE)`) has nothing
         // left for a second reading at power-on.
         o.adapter = v;
         // Drops the bytes of an earlier --adapter, so that a capture file followed by a built-in
         // name does not leave them behind.
         o.adapterCapture.clear();
         std::string why;
         machine::AdapterFault fault = machine::AdapterFault::kNone;
         if (machine::CheckAdapter(v, why, &o.adapterCapture, &fault)) return true;
         // Makes ParseOptions return kCannotOpen instead of kError. A capture that was read but
         // holds bad answers stays an ordinary bad value.
         inputUnreadable = fault == machine::AdapterFault::kCannotRead;
         error = "bad adapter " + Echo(v) + ": " + why;
         return false;
       }},
      {"data", "DIR", "folder that stands for the DOS current directory (default: the bundled data)",
       [](Options& o, const std::string& v, std::string& error) {
         o.dataDir = v;
         std::error_code ec;
         // With an error_code the test returns false instead of throwing, so a missing folder, an
         // empty name and a plain file all end in the same message.
         if (std::filesystem::is_directory(v, ec)) return true;
         error = "--data: " + Echo(v) + " is not a folder";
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
         error = "--video-dump: " + Echo(v) + " is not a folder";
         return false;
       }},
      {"record-video", "FILE",
       "record the display from the start to the end into FILE: .png (animated PNG), .mp4 (H.264) or .webm (VP9)",
       [](Options& o, const std::string& v, std::string& error) {
         o.recordVideoFile = v;
         VideoFormat format = VideoFormat::kApng;
         // The format itself is dropped: the call is there to refuse a wrong file name before the
         // run starts.
         if (!v.empty() && VideoFormatOf(v, format, error)) return true;
         // An empty name skips VideoFormatOf, which then has left no message, so one is supplied.
         error = "--record-video: " + (v.empty() ? std::string("no file") : error);
         return false;
       }},
      {"video-format", "FORMAT", "format of the window hotkey's video captures: png (default), mp4 or webm",
       [](Options& o, const std::string& v, std::string& error) {
         o.videoFormat = v;
         VideoFormat format = VideoFormat::kApng;
         if (VideoFormatNamed(v, format, error)) return true;
         error = "--video-format: " + error;
         return false;
       }},
      {"record", "FILE", "write the input of a play in the window to FILE as a script",
       [](Options& o, const std::string& v, std::string&) {
         o.recordFile = v;
         return !v.empty();
       }},
      {"scale", "N", "window pixels per screen pixel, 1 to 16 (default: the largest that fits the desktop)",
       [](Options& o, const std::string& v, std::string& error) {
         // Set before the check, as callers read it only after a failure. The range starts at 1,
         // so the 0 that leaves the choice to the back-end cannot be typed.
         error = "bad value " + Echo(v) + " for option '--scale' (1 to 16)";
         return ApplyUnsigned(v, 1, 16, o.scale);
       }},
      {"sensitivity", "X[,Y]", "mouse sensitivity, mickeys per host mouse unit, 0.01 to 100 (default 1)",
       [](Options& o, const std::string& v, std::string& error) {
         error = "bad value " + Echo(v) + " for option '--sensitivity' (0.01 to 100, or X,Y)";
         size_t comma = v.find(',');
         // "2" sets both axes to 2, "2,0.5" sets X to 2 and Y to 0.5. In "1,2,3" the Y part is
         // "2,3", which is not a number, so the value is refused.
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
      {"no-fullscreen", "", "start in a window (where the settings file says fullscreen)",
       [](Options& o, const std::string&, std::string&) {
         // This needs a return of its own: handing back the stored false, in the way the flags
         // that switch something on hand back true, would be read as a bad value.
         o.fullscreen = false;
         return true;
       }},
      {"stretch", "", "in full screen fill the screen, keeping the picture's shape (default: the largest whole-number scale, black around it)",
       [](Options& o, const std::string&, std::string&) { return o.stretch = true; }},
      {"no-stretch", "", "whole-number scales only (where the settings file says stretch)",
       [](Options& o, const std::string&, std::string&) {
         o.stretch = false;
         return true;
       }},
      {"capture-dir", "DIR", "folder of the window's screenshots and video recordings (default: the current folder)",
       [](Options& o, const std::string& v, std::string& error) {
         o.captureDir = v;
         std::error_code ec;
         if (!v.empty() && std::filesystem::is_directory(v, ec)) return true;
         error = "--capture-dir: " + Echo(v) + " is not a folder";
         return false;
       }},
      {"help", "", "show this help and exit",
       [](Options& o, const std::string&, std::string&) { return o.help = true; }},
      {"version", "", "show the program's name and version and exit",
       [](Options& o, const std::string&, std::string&) { return o.version = true; }},
  };
  return table;
}

// The one-letter spellings, as most programs take them.
struct ShortOption {
  // The whole argument with its dash, compared for equality, so letters cannot be joined: "-hV"
  // matches nothing.
  const char* letter;
  const char* name;
};
// UsageLine reads this table too, so a new spelling shows up in the help by itself.
constexpr ShortOption kShortOptions[] = {{"-h", "help"}, {"-V", "version"}};

// The help text (--help): the page has its own, so the web build leaves it out.
#ifndef __EMSCRIPTEN__
void UsageLine(std::string& out, const std::string& name, const std::string& argument,
               const std::string& help) {
  std::string left = "  --" + name + (argument.empty() ? "" : " " + argument);
  // The left part is rebuilt without the argument's name, which is enough as long as the options
  // with a letter are flags.
  for (const ShortOption& option : kShortOptions) {
    if (name == option.name) left = std::string("  ") + option.letter + ", --" + name;
  }
  out += left;
  // Descriptions start after 26 characters. "  --seed N" has 10 and gets 16 spaces; a left part of
  // 26 or more puts its description on the next line, equally indented.
  if (left.size() < 26) {
    out += std::string(26 - left.size(), ' ');
  } else {
    out += "\n" + std::string(26, ' ');
  }
  out += help + "\n";
}

// The programs' own controls, for the help text.
struct Control {
  const char* input;
  const char* effect;
};

// `program` is compared with Program::name in Usage; a program without an entry here gets no
// controls section.
struct ProgramControls {
  const char* program;
  std::vector<Control> controls;
};

const std::vector<ProgramControls>& Controls() {
  static const std::vector<ProgramControls> table = {
      {"tankfield",
       {{"right button + motion", "scroll the 640 x 480 view over the 1560 x 601 terrain"},
        {"left button + motion", "aim: turn the gun (left/right), launch speed (up/down)"},
        {"2 4 6 8", "move the tank down-left, left, right, up-right (keypad or top row)"},
        {"5", "fire"},
        {"Esc", "end the game; one more key ends the program"}}},
      {"hlstest",
       {{"mouse motion", "the point's coordinates and its column of saturations"},
        {"a click", "the next mode; after the last one the program ends"}}},
  };
  return table;
}

void ControlLine(std::string& out, const Control& control) {
  std::string left = std::string("  ") + control.input;
  // Unlike UsageLine this stays on one line: "  right button + motion" has 23 characters and gets
  // 3 spaces, while one of 26 or more gets a single space.
  out += left + std::string(left.size() < 26 ? 26 - left.size() : 1, ' ') + control.effect + "\n";
}
#endif

}  // namespace

// Turns any bytes into one line of printable ASCII for a message: a newline becomes \x0a, and a
// quote or backslash gets a backslash before it. `most` counts bytes of the input, so the escaped
// text can be up to four times as long.
std::string Echo(const std::string& text, size_t most) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "'";
  const size_t shown = std::min(text.size(), most);
  for (size_t i = 0; i < shown; ++i) {
    // A plain char may be negative for bytes from 0x80 up, and its shifted value would then index
    // before the start of kHex.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += "'";
  // Placed after the closing quote, so it cannot be taken for part of the text. The number is the
  // full length, not what was left out.
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

#ifndef __EMSCRIPTEN__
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
  for (const ProgramControls& entry : Controls()) {
    if (program.name != entry.program) continue;
    out += "\ncontrols:\n";
    for (const Control& control : entry.controls) ControlLine(out, control);
  }
  out += "\nwindow hotkeys:\n";
  // Hotkeys are passed as Controls to share the column layout of the lines above.
  for (const HotkeyKeys& hotkey : HotkeyTable()) ControlLine(out, {hotkey.keys, hotkey.effect});
  // Worked out on the spot, so the help shows the folder found on this machine, or the fallback
  // name when there is none.
  out += "\ndata folder without --data: " + DefaultDataDir() + "\n";
  const std::string settings = SettingsPath(program.name);
  out += "settings file (in a window; the command line wins): " +
         (settings.empty() ? std::string("none (no HOME)") : settings) + "\n";
  out += "capture folder without --capture-dir: the settings file's capture-dir, else the current folder\n";
  out += "\nbuilt-in adapters:";
  for (const std::string& adapter : machine::BuiltinAdapters()) out += " " + adapter;
  // Fixed text: an exit code changed elsewhere, such as the 74 of EndRun, has to be changed here
  // as well.
  out += "\n\nexit codes: the program's own (0, or a run-time error's number), 64 bad option,\n"
         "65 bad script, 66 cannot open input, 69 no display, 74 cannot write,\n"
         "124 still running after the script ended, 128 + N ended by signal N\n";
  return out;
}
#endif

// Leaves options.given alone, so that list still tells what the command line itself named. Flags
// ignore `value`: one given to them is neither used nor refused here.
bool ApplyHostOption(const std::string& name, const std::string& value, Options& options,
                     std::string& error) {
  for (const HostOption& option : HostOptions()) {
    if (name != option.name) continue;
    std::string why;
    if (option.apply(options, value, why)) return true;
    error = why.empty() ? "bad value " + Echo(value) : why;
    return false;
  }
  error = "no option " + Echo("--" + name);
  return false;
}

// Stops at the first error, with the values of earlier arguments already stored, so `options` is
// not fit for a run after a failure. Help and version are answered after the loop, so a bad option
// anywhere before a "--" wins over --help.
ParseResult ParseOptions(int argc, char** argv, const Program& program, Options& options,
                         std::string& error) {
  // Only this flag and the list of names are reset. The other fields keep what the caller put
  // there unless the line names them.
  inputUnreadable = false;
  options.given.clear();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    for (const ShortOption& option : kShortOptions) {
      // Rewritten before the tests below, which would refuse a single dash as an unexpected
      // argument.
      if (arg == option.letter) arg = std::string("--") + option.name;
    }
    if (arg == "--") {
      // The end of the options; the host takes no other arguments.
      if (i + 1 < argc) {
        error = "unexpected argument " + Echo(argv[i + 1]) + " after '--'";
        return ParseResult::kError;
      }
      break;
    }
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // argument begins with two dashes.
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument " + Echo(arg);
      return ParseResult::kError;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inlineValue = false;
    // Splits at the first '=', so "--data=a=b" gives the name "data" and the value "a=b".
    // "--data=" has a value too, an empty one, and does not take the next argument.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }

    // Find the option among the host's and then the program's own.
    const HostOption* hostOption = nullptr;
    // Names must be unique in the table: this loop keeps the last match, whereas ApplyHostOption
    // takes the first.
    for (const HostOption& option : HostOptions()) {
      if (name == option.name) hostOption = &option;
    }
    const ProgramOption* programOption = nullptr;
    // A host option hides a program's option of the same name.
    if (!hostOption) {
      for (const ProgramOption& option : program.options) {
        if (name == option.name) programOption = &option;
      }
    }
    if (!hostOption && !programOption) {
      error = "unknown option " + Echo("--" + name);
      return ParseResult::kError;
    }

    bool takesValue = hostOption ? *hostOption->argument != '\0' : !programOption->argument.empty();
    if (takesValue && !inlineValue) {
      if (i + 1 >= argc) {
        error = "option " + Echo("--" + name) + " needs a value";
        return ParseResult::kError;
      }
      // Taken whatever it looks like: "--script --help" names a file "--help". The increment keeps
      // the loop from reading it again as an option.
      value = argv[++i];
    } else if (!takesValue && inlineValue) {
      error = "option " + Echo("--" + name) + " takes no value";
      return ParseResult::kError;
    }

    if (programOption) {
      // The rows of the host judge an empty value themselves; a program's option has no check of
      // its own here, so the empty value is refused for it.
      if (takesValue && value.empty()) {
        error = "option '--" + name + "' needs a value";
        return ParseResult::kError;
      }
      // The target may be null: the option is then accepted and its value dropped. A flag is
      // stored as the text "1".
      if (programOption->value) *programOption->value = takesValue ? value : "1";
      continue;
    }
    // Noted once for each appearance, so a repeated option is listed twice. Program options have
    // left the loop body by now and are not listed.
    options.given.push_back(name);
    std::string why;
    if (!hostOption->apply(options, value, why)) {
      error = why.empty() ? "bad value " + Echo(value) + " for option " + Echo("--" + name) : why;
      return inputUnreadable ? ParseResult::kCannotOpen : ParseResult::kError;
    }
  }

  // Asked before the checks on combinations, so "--help --headless --record F" shows the help and
  // not an error. Help wins over version.
  if (options.help) return ParseResult::kHelp;
  if (options.version) return ParseResult::kVersion;
  if (options.headless && !options.recordFile.empty()) {
    error = "--record needs a window: it cannot be used with --headless";
    return ParseResult::kError;
  }
  // The recording must not replace the script it plays (by any name: the
  // same file is the same device and inode).
  if (!options.recordFile.empty() && !options.scriptFile.empty()) {
    // Both calls must succeed for a match, as a recording file that is not there yet cannot be the
    // script. stat follows symbolic links, so a link to the script is recognised too.
    struct stat script {}, record {};
    if (stat(options.scriptFile.c_str(), &script) == 0 &&
        stat(options.recordFile.c_str(), &record) == 0 && script.st_dev == record.st_dev &&
        script.st_ino == record.st_ino) {
      error = "--record " + EchoName(options.recordFile) + " is the script itself (" +
              EchoName(options.scriptFile) + ")";
      return ParseResult::kError;
    }
  }
  return ParseResult::kRun;
}

// On Linux this link leads to the running program's own file, so the result depends neither on
// argv[0] nor on the current folder.
std::string ExecutableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return exe.parent_path().string();
}

std::string DefaultDataDir() {
  std::string dir = ExecutableDir();
  // With the executable's folder unknown, the name is relative to the current folder and no
  // candidate is tried.
  if (dir.empty()) return "data";
  // In order: a data folder beside the executable (an unpacked folder),
  // the share folder of an installed prefix (bin/tankfield and
  // share/tankfield), a data folder above it (the build tree's bin/).
  const std::filesystem::path exe(dir);
  // `exe` is the executable's folder, not the file, so its parent is one level further up.
  // lexically_normal works on the text alone: "/usr/bin" with the default path gives
  // "/usr/share/tankfield" without resolving links.
  const std::filesystem::path candidates[] = {
      exe / "data",
      (exe / TANKFIELD_DATA_FROM_BIN).lexically_normal(),
      exe.parent_path() / "data",
  };
  std::error_code ec;
  for (const std::filesystem::path& candidate : candidates) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
  }
  // The result is not proof that the folder exists: when no candidate does, the first is named all
  // the same.
  return candidates[0].string();
}

}  // namespace host
