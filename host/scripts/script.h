// Input scripts: a text file of commands, one a line, that feeds the PC's
// keyboard and mouse and takes pictures of the display.
//
//   wait N            let N vertical retraces pass (0 <= N <= 216,000: an hour)
//   key K             one key: a single character (a, 6, A, %) or a name:
//                     esc enter space tab backspace up down left right
//                     home end pgup pgdn ins del f1 .. f12
//   press B           button down: left, right, middle
//   release B         button up
//   move DX DY        mouse motion in mickeys, signed
//   shot FILE         PNG of what the display shows now
//   shot-virtual FILE PNG of the whole drawing area of the current page
//   record FILE       begin a recording of the display, frame for frame at
//                     every retrace, into FILE (host/outputs/video_capture.h; its
//                     extension picks the format: .png or .apng, or none)
//   record stop       end it and write FILE (a file named stop: ./stop)
//   seed N            the random generator's seed for the run (0 to
//                     4294967295), as --seed N, which wins over it; at
//                     most once, before every other command (a recording
//                     made in the window starts with it, so that it
//                     replays as it was played)
//
// `#` starts a comment that runs to the end of the line; blank lines are
// ignored; a UTF-8 byte order mark at the start is skipped. FILE is the
// rest of the line (trimmed), relative to the host's current working
// directory. A script file holds at most kMaxScriptBytes bytes. One
// recording at a time: `record FILE` while one runs, or `record stop`
// without one, is a bad line; a recording the script leaves running ends
// with the program.
//
// Timing: the script runs inside the retrace hook. Retraces are counted
// from 1, the first retrace after power-on. Commands before the first
// `wait` run at retrace 1. `wait N` met at retrace k lets the next command
// run at retrace k + N (`wait 0` does nothing). All commands between two
// waits run at the same retrace, in order, before the program continues.
// The script has ended at the retrace at which its last command ran (or its
// last wait ran out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// The longest wait: an hour of retraces.
constexpr int64_t kMaxWaitRetraces = 216000;
// The longest script file: 16 MB (the play test's 43,000 lines take 400 KB).
constexpr size_t kMaxScriptBytes = 16u << 20;

enum class CommandKind {
  kWait, kKey, kPress, kRelease, kMove, kShot, kShotVirtual, kRecord, kRecordStop, kSeed
};

struct ScriptCommand {
  CommandKind kind = CommandKind::kWait;
  int line = 0;              // line number in the script, from 1
  uint32_t count = 0;        // wait; seed: the seed
  uint8_t character = 0;     // key: the character (0 for an extended key)
  uint8_t scanCode = 0;      // key
  uint16_t button = 0;       // press, release: the button's bit
  int32_t dx = 0, dy = 0;    // move
  std::string file;          // shot, shot-virtual, record
};

// A key the script format names ("esc", "f10"); extended keys have
// character 0, as the BIOS hands them out.
struct NamedKey {
  const char* name;
  uint8_t character;
  uint8_t scanCode;
};

// Every key name of the format, in the order a recording tries them.
std::span<const NamedKey> NamedKeys();

// The character and scan code a key name or single character gives; false
// for an unknown key.
bool LookUpKey(const std::string& name, uint8_t& character, uint8_t& scanCode);

// Parse the text of a script. On a bad line, false and `error` =
// "NAME:LINE: what is wrong".
bool ParseScript(const std::string& text, const std::string& name,
                 std::vector<ScriptCommand>& commands, std::string& error);

// Read and parse a script file. `readable` is false when the file could
// not be opened or read (then `error` says so; see machine::ReadInputFile:
// a folder, a device or a FIFO nothing is written to is refused, never
// waited for).
bool LoadScript(const std::string& path, std::vector<ScriptCommand>& commands, bool& readable,
                std::string& error);

// The seed a script's `seed N` gives; false when it has none.
bool ScriptSeed(const std::vector<ScriptCommand>& commands, uint32_t& seed);

}  // namespace host
