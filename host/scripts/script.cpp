/*
 * Reads an input script into a list of commands. LoadScript fetches the bytes and hands them to
 * ParseScript, which cuts them into lines, drops comments and passes each line to ParseLine; that
 * chooses the command by the first word and fills in the fields it uses. Two rules go beyond a
 * single line: a seed must be the first command, which is tested as the lines come in, and
 * recordings must not overlap, which CheckRecordings tests on the finished list. The first error
 * in the text ends the parse with the script's name and line number and leaves the list empty.
 */
#include "host/scripts/script.h"

#include <cctype>
#include <cstdio>

#include "host/host.h"
#include "platform/emulated/machine.h"

#include "host/outputs/video_capture.h"

namespace host {

namespace {

// Keys by name (script.h); the recording's key words too.
constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x1B, 0x01},   {"enter", 0x0D, 0x1C}, {"space", 0x20, 0x39},
    {"tab", 0x09, 0x0F},   {"backspace", 0x08, 0x0E},
    {"up", 0, 0x48},       {"down", 0, 0x50},     {"left", 0, 0x4B},
    {"right", 0, 0x4D},    {"home", 0, 0x47},     {"end", 0, 0x4F},
    {"pgup", 0, 0x49},     {"pgdn", 0, 0x51},     {"ins", 0, 0x52},
    {"del", 0, 0x53},      {"f1", 0, 0x3B},       {"f2", 0, 0x3C},
    {"f3", 0, 0x3D},       {"f4", 0, 0x3E},       {"f5", 0, 0x3F},
    {"f6", 0, 0x40},       {"f7", 0, 0x41},       {"f8", 0, 0x42},
    {"f9", 0, 0x43},       {"f10", 0, 0x44},      {"f11", 0, 0x85},
    {"f12", 0, 0x86},
};

// The keys of a US keyboard, row by row: the unshifted and the shifted
// character of each key and its scan code.
struct CharacterKey {
  char plain;
  char shifted;
  uint8_t scanCode;
};

constexpr CharacterKey kCharacterKeys[] = {
    {'`', '~', 0x29}, {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12}, {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17}, {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},
    {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
};

struct NamedButton {
  const char* name;
  uint16_t bit;
};

constexpr NamedButton kButtons[] = {{"left", 1}, {"right", 2}, {"middle", 4}};

// The words of a line: runs of characters between white space.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  // isspace is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes from 0x80 up; hence the cast.
  auto space = [&](size_t at) { return std::isspace(static_cast<unsigned char>(line[at])) != 0; };
  while (i < line.size()) {
    while (i < line.size() && space(i)) ++i;
    const size_t start = i;
    while (i < line.size() && !space(i)) ++i;
    // White space at the end of a line leads here with nothing collected, and the test keeps an
    // empty word out: " wait  5 " gives just "wait" and "5".
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Decimal integer with an optional sign, within [min, max].
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Refuses an empty text or a lone sign. Twelve digits at most keep the sum below 10 to the 12th,
  // far inside int64_t; leading zeros count, so twelve zeros and a 5 are refused.
  if (i == text.size() || text.size() - i > 12) return false;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  // Done before the range test, so that `min` and `max` apply to the signed number.
  if (negative) result = -result;
  if (result < min || result > max) return false;
  value = result;
  return true;
}

// Removing '\r' matters for scripts whose lines end in "\r\n": it would otherwise become the last
// character of a file name. Spaces inside the text stay.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// `record FILE` or `record stop`.
bool ParseRecord(const std::string& line, const std::string& verb, ScriptCommand& command,
                 std::string& what) {
  // Cut from the line itself and not from its words, so spaces in a name survive: "record my
  // run.png" gives "my run.png". Only white space can stand before the verb, so the first match is
  // the verb.
  command.file = Trim(line.substr(line.find(verb) + verb.size()));
  if (command.file.empty()) {
    what = "missing argument: record FILE (or record stop)";
    return false;
  }
  // Compared with its case, so "record Stop" is taken for a file name.
  command.kind = command.file == "stop" ? CommandKind::kRecordStop : CommandKind::kRecord;
  if (command.kind == CommandKind::kRecordStop) {
    command.file.clear();
    return true;
  }
  if (command.file.find('\0') != std::string::npos) {
    what = "a NUL byte in the file name " + Echo(command.file);
    return false;
  }
  // Looked up just to refuse a wrong name on its own line; the command keeps the name and not the
  // format.
  VideoFormat format = VideoFormat::kApng;
  if (!VideoFormatOf(command.file, format, what)) return false;
  return true;
}

// One recording at a time, each `record stop` ending one.
bool CheckRecordings(const std::vector<ScriptCommand>& commands, const std::string& name,
                     std::string& error) {
  // Points into `commands`, which does not change during the loop, and is null while no recording
  // runs.
  const ScriptCommand* running = nullptr;
  for (const ScriptCommand& command : commands) {
    std::string what;
    if (command.kind == CommandKind::kRecord && running) {
      what = "record " + Echo(command.file) + " while the recording of line " +
             std::to_string(running->line) + " runs (end that one with record stop first)";
    } else if (command.kind == CommandKind::kRecordStop && !running) {
      what = "record stop without a recording running";
    }
    if (!what.empty()) {
      error = EchoName(name) + ":" + std::to_string(command.line) + ": " + what;
      return false;
    }
    if (command.kind == CommandKind::kRecord) running = &command;
    if (command.kind == CommandKind::kRecordStop) running = nullptr;
  }
  // A recording still running after the last command is no error: EndRun finishes it.
  return true;
}

// Parse one line without its comment; `what` tells what is wrong.
bool ParseLine(const std::string& line, ScriptCommand& command, bool& empty, std::string& what) {
  std::vector<std::string> args = Words(line);
  // A line without words succeeds with `empty` set, which tells ParseScript to store nothing.
  empty = args.empty();
  if (empty) return true;
  const std::string verb = args.front();
  args.erase(args.begin());

  // Demands exactly `n` words after the verb. In "key a b" the message names "b", the first one
  // too many. Callers must return at once on false, since they index `args` next.
  auto needArgs = [&](size_t n, const char* names) {
    if (args.size() < n) {
      what = "missing argument: " + verb + " " + names;
      return false;
    }
    if (args.size() > n) {
      what = "unexpected argument " + Echo(args[n]) + " after " + verb + " " + names;
      return false;
    }
    return true;
  };

  if (verb == "wait") {
    command.kind = CommandKind::kWait;
    if (!needArgs(1, "N")) return false;
    int64_t n = 0;
    if (!ParseInteger(args[0], 0, kMaxWaitRetraces, n)) {
      what = "bad number " + Echo(args[0]) + " (wait takes a count of retraces, 0 to " +
             std::to_string(kMaxWaitRetraces) + ")";
      return false;
    }
    command.count = static_cast<uint32_t>(n);
  } else if (verb == "key") {
    command.kind = CommandKind::kKey;
    if (!needArgs(1, "K")) return false;
    // Passed on as written, because the case of a single character matters to LookUpKey.
    if (!LookUpKey(args[0], command.character, command.scanCode)) {
      what = "unknown key " + Echo(args[0]);
      return false;
    }
  } else if (verb == "press" || verb == "release") {
    command.kind = verb == "press" ? CommandKind::kPress : CommandKind::kRelease;
    if (!needArgs(1, "B")) return false;
    // No button has the bit 0, so a 0 left after the loop means that the name was not found.
    command.button = 0;
    for (const NamedButton& button : kButtons) {
      // Button names are taken in any case, while the verbs above are compared as written, in
      // lower case.
      if (Lower(args[0]) == button.name) command.button = button.bit;
    }
    if (command.button == 0) {
      what = "unknown button " + Echo(args[0]) + " (left, right or middle)";
      return false;
    }
  } else if (verb == "move") {
    command.kind = CommandKind::kMove;
    if (!needArgs(2, "DX DY")) return false;
    int64_t d[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (!ParseInteger(args[i], -32768, 32767, d[i])) {
        what = "bad number " + Echo(args[i]) + " (move takes mickeys from -32768 to 32767)";
        return false;
      }
    }
    command.dx = static_cast<int32_t>(d[0]);
    command.dy = static_cast<int32_t>(d[1]);
  } else if (verb == "shot" || verb == "shot-virtual") {
    command.kind = verb == "shot" ? CommandKind::kShot : CommandKind::kShotVirtual;
    // The name may hold spaces here too. `verb` is the whole first word, so for "shot-virtual
    // a.png" 12 characters are skipped, not the 4 of "shot".
    command.file = Trim(line.substr(line.find(verb) + verb.size()));
    if (command.file.empty()) {
      what = "missing argument: " + verb + " FILE";
      return false;
    }
    // The name goes to the system as a C string: a NUL would cut it to
    // another file's name.
    if (command.file.find('\0') != std::string::npos) {
      what = "a NUL byte in the file name " + Echo(command.file);
      return false;
    }
  } else if (verb == "record") {
    if (!ParseRecord(line, verb, command, what)) return false;
  } else if (verb == "seed") {
    command.kind = CommandKind::kSeed;
    if (!needArgs(1, "N")) return false;
    int64_t n = 0;
    // ParseInteger accepts a sign, and "+5" or "-0" would pass the range, so signs are refused
    // separately.
    if (!ParseInteger(args[0], 0, 4294967295, n) || args[0][0] == '-' || args[0][0] == '+') {
      what = "bad number " + Echo(args[0]) + " (seed takes 0 to 4294967295)";
      return false;
    }
    // The field that holds the retraces of a wait holds the seed here; `kind` tells which is
    // meant.
    command.count = static_cast<uint32_t>(n);
  } else {
    what = "unknown command " + Echo(verb);
    return false;
  }
  return true;
}

}  // namespace

// A view of the constant table, which lives as long as the program, so callers may keep it.
std::span<const NamedKey> NamedKeys() { return kNamedKeys; }

bool LookUpKey(const std::string& name, uint8_t& character, uint8_t& scanCode) {
  // A single character is looked up among the character keys alone and with its case; longer names
  // are looked up among the named keys in any case. Both outputs stay as they were when nothing
  // matches.
  if (name.size() == 1) {
    for (const CharacterKey& key : kCharacterKeys) {
      if (name[0] == key.plain || name[0] == key.shifted) {
        character = static_cast<uint8_t>(name[0]);
        // The scan code belongs to the key and not to the character: "a" and "A" both give 0x1E,
        // and differ in `character`.
        scanCode = key.scanCode;
        return true;
      }
    }
    return false;
  }
  std::string lower = Lower(name);
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) {
      // Keys that have no character, such as the arrows, give 0 here and are told apart by the
      // scan code.
      character = key.character;
      scanCode = key.scanCode;
      return true;
    }
  }
  return false;
}

bool ParseScript(const std::string& text, const std::string& name,
                 std::vector<ScriptCommand>& commands, std::string& error) {
  commands.clear();
  int number = 0;
  // A byte order mark, as some editors write at the start of UTF-8 text,
  // is not part of the first line.
  const size_t first = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // Room for exactly the commands: a line holds one when it has a word
  // before its comment. (Growing the list as it fills would hold up to
  // twice the room.)
  size_t lines = 0;
  // The rules for comments and white space match those of the second pass. "wait 5", a line "#
  // note" and a last "key a" without a newline count 1 + 0, and the unfinished line's `word` adds
  // 1, so room is made for 2.
  bool word = false, comment = false;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      lines += word;
      word = comment = false;
    } else if (c == '#') {
      comment = true;
    } else if (!comment && !std::isspace(static_cast<unsigned char>(c))) {
      word = true;
    }
  }
  commands.reserve(lines + word);
  // Lines end at '\n'; the text after the last one is a line too, unless empty.
  for (size_t start = first; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without a newline this goes past the end of the text, which ends the loop.
    start = end + 1;
    // Blank and comment lines count as well, so the number in a message is the line's place in the
    // file.
    ++number;
    // A '#' begins a comment wherever it stands, in a file name too: "shot a#1.png" is read as
    // "shot a".
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    // Made anew for each line, so that fields a command does not use hold their defaults and not
    // the values of the line before.
    ScriptCommand command;
    command.line = number;
    bool empty = false;
    std::string what;
    if (!ParseLine(line, command, empty, what)) {
      error = EchoName(name) + ":" + std::to_string(number) + ": " + what;
      commands.clear();
      return false;
    }
    // The seed is the run's, fixed at power-on: a line among the input
    // would read as if it took effect there.
    if (!empty && command.kind == CommandKind::kSeed && !commands.empty()) {
      error = EchoName(name) + ":" + std::to_string(number) + ": seed after another command (" +
              (commands.front().kind == CommandKind::kSeed ? "a second seed" : "it must come first") + ")";
      commands.clear();
      return false;
    }
    if (!empty) commands.push_back(command);
  }
  if (!CheckRecordings(commands, name, error)) {
    commands.clear();
    return false;
  }
  return true;
}

// Looking at the first command is enough, since ParseScript refuses a seed anywhere else. Without
// one, `seed` is left alone.
bool ScriptSeed(const std::vector<ScriptCommand>& commands, uint32_t& seed) {
  if (commands.empty() || commands.front().kind != CommandKind::kSeed) return false;
  seed = commands.front().count;
  return true;
}

// `readable` turns false only when the input cannot be opened. A script that is too long or has a
// bad line leaves it true, so the caller can tell the two kinds of failure apart.
bool LoadScript(const std::string& path, std::vector<ScriptCommand>& commands, bool& readable,
                std::string& error) {
  std::vector<uint8_t> bytes;
  std::string why;
  readable = true;
  switch (machine::ReadInputFile(path, kMaxScriptBytes, bytes, why)) {
    case machine::InputRead::kOk: break;
    case machine::InputRead::kTooLong:
      error = "script " + EchoName(path) + " is longer than " + std::to_string(kMaxScriptBytes) + " bytes";
      return false;
    case machine::InputRead::kCannotOpen:
      readable = false;
      error = "cannot open input: script " + EchoName(path) + ": " + why;
      return false;
  }
  // Built from both ends of the buffer, so a NUL byte does not cut the text short and ParseLine
  // can report one in a file name.
  const std::string text(bytes.begin(), bytes.end());
  bytes = {};
  return ParseScript(text, path, commands, error);
}

}  // namespace host
