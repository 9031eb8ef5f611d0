// The host's command-line options, shared by every program's executable.
// The programs themselves take none; a program may add its own entries
// (host::ProgramOption), which are parsed here as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct Options {
  // Headless: no window, virtual time only.
  bool headless = false;
  // Input script (empty: none).
  std::string scriptFile;
  // Retraces a program may still run after the script has ended.
  uint32_t linger = 600;
  // Generator seed; without one the PC seeds from the clock.
  bool fixedSeed = false;
  uint32_t seed = 0;
  // Adapter profile: a built-in name or a capture file.
  std::string adapter = "default";
  // The capture file's bytes, read once while checking the option (a pipe
  // cannot be read twice); empty for a built-in profile.
  std::vector<uint8_t> adapterCapture{};
  // Host folder standing for the DOS current directory (empty: the
  // program's bundled data beside the executable).
  std::string dataDir;
  // Bytes the DOS heap can hand out.
  uint32_t heapBytes = 512 * 1024;
  // Folder of the video dumps written at every mode set (empty: none).
  std::string videoDumpDir;
  // A video capture of the whole run, from the first retrace to the end
  // (empty: none); its extension picks the format.
  std::string recordVideoFile;
  // The format of the window hotkey's video captures: png, mp4 or webm.
  std::string videoFormat = "png";

  // Window back-end only.
  std::string recordFile;  // frames recorded to this file
  uint32_t scale = 0;      // window pixels per PC pixel (0: the back-end chooses)
  double sensitivityX = 1.0;  // mickeys per host mouse unit
  double sensitivityY = 1.0;
  bool fullscreen = false;
  bool stretch = false;    // fill full screen beyond whole-number scales
  std::string captureDir;  // Ctrl+F5 pictures and video recordings (empty: the current folder)

  // The host options given on the command line, by name (they win over
  // the settings file, host/scripts/settings.h).
  std::vector<std::string> given;

  bool help = false;
  bool version = false;
};

// What ParseOptions found. kCannotOpen: an input file named by an option
// cannot be opened or read (exit 66); kError: anything else wrong (64).
enum class ParseResult { kRun, kHelp, kVersion, kError, kCannotOpen };

// Parse argv[1..] into `options` (and the program's own option values).
// Both "--name value" and "--name=value" are accepted; "--" ends the
// options (the host takes no other arguments, so nothing may follow it).
// On kError and kCannotOpen, `error` says what is wrong.
ParseResult ParseOptions(int argc, char** argv, const Program& program, Options& options,
                         std::string& error);

// Apply one host option by name, as the command line would (the value
// checked as there); false with `error` saying what is wrong.
bool ApplyHostOption(const std::string& name, const std::string& value, Options& options,
                     std::string& error);

// The usage text listing every option, the program's own included.
std::string Usage(const Program& program);

// The folder of the running executable (from /proc/self/exe); empty when
// it cannot be found.
std::string ExecutableDir();
// The default DOS current directory, the first folder of these that is
// there: <executable dir>/data, <executable dir>/../share/tankfield (an
// installed prefix), <executable dir>/../data (the build tree); the first
// when none is.
std::string DefaultDataDir();

}  // namespace host
