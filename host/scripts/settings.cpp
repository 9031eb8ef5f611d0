#include "host/scripts/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A settings file is a few lines; anything much larger is not one.
constexpr off_t kMostSettingsBytes = 64 * 1024;

// One key: the option it stands for, and for a yes / no key the option
// that says no.
struct SettingKey {
  const char* key;
  const char* option;
  const char* noOption;  // nullptr: the value goes to `option` as it is
  const char* allowed;   // for the message about a bad value
};

constexpr SettingKey kKeys[] = {
    {"scale", "scale", nullptr, "1 to 16"},
    {"fullscreen", "fullscreen", "no-fullscreen", "yes or no"},
    {"stretch", "stretch", "no-stretch", "yes or no"},
    {"sensitivity", "sensitivity", nullptr, "0.01 to 100, or X,Y"},
    {"capture-dir", "capture-dir", nullptr, "a folder that is there: an absolute path, or ~/..."},
    {"video-format", "video-format", nullptr, "png, mp4 or webm"},
};

std::string Trim(const std::string& text) {
  const char* space = " \t\r";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool Given(const Options& options, const char* name) {
  return name && std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

// yes / no and their usual other spellings; false when it is neither.
bool ParseYesNo(const std::string& value, bool& yes) {
  struct Word {
    const char* word;
    bool yes;
  };
  constexpr Word kWords[] = {{"yes", true}, {"true", true}, {"on", true},   {"1", true},
                             {"no", false}, {"false", false}, {"off", false}, {"0", false}};
  for (const Word& w : kWords) {
    if (value != w.word) continue;
    yes = w.yes;
    return true;
  }
  return false;
}

// A capture folder as the file names it: ~ and ~/... are in the home
// folder; anything else must be absolute, as the file means the same
// wherever the program is started from.
bool FolderPath(const std::string& value, std::string& path) {
  if (value == "~" || value.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return false;
    path = home + value.substr(1);
    return true;
  }
  path = value;
  return !value.empty() && value[0] == '/';
}

// One key and its value into `options`; false with `why`.
bool ApplySetting(const std::string& key, const std::string& value, Options& options,
                  std::string& why) {
  const SettingKey* found = nullptr;
  for (const SettingKey& k : kKeys) {
    if (key == k.key) found = &k;
  }
  if (!found) {
    why = "unknown setting " + Echo(key) + " (the settings are";
    for (const SettingKey& k : kKeys) why += std::string(" ") + k.key;
    why += ")";
    return false;
  }
  const std::string bad = "bad value " + Echo(value) + " for " + Echo(key) + " (" + found->allowed + ")";
  std::string option = found->option;
  std::string optionValue = value;
  if (found->noOption) {
    bool yes = false;
    if (!ParseYesNo(value, yes)) {
      why = bad;
      return false;
    }
    if (!yes) option = found->noOption;
    optionValue.clear();
  } else if (option == "capture-dir" && !FolderPath(value, optionValue)) {
    why = bad;
    return false;
  }
  // Checked as the command line's value is, on a copy: a value the command
  // line has overridden must still be a good one.
  Options checked = options;
  std::string ignored;
  if (!ApplyHostOption(option, optionValue, checked, ignored)) {
    why = bad;
    return false;
  }
  if (!Given(options, found->option) && !Given(options, found->noOption)) options = checked;
  return true;
}

}  // namespace

std::string SettingsPath(const std::string& program) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && *config == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return "";
  }
  return folder + "/" + program + "/settings.conf";
}

bool ParseSettings(const std::string& text, Options& options, std::string& error) {
  Options result = options;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A comment after a value: a # with a space or tab before it.
    for (size_t hash = line.find('#', 1); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      if (line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.resize(hash);
        break;
      }
    }
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    std::string why;
    if (equals == std::string::npos) {
      why = Echo(line) + " is not 'key = value'";
    } else {
      ApplySetting(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), result, why);
    }
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  options = result;
  return true;
}

void LoadSettings(const std::string& program, Options& options) {
  const std::string path = SettingsPath(program);
  if (path.empty()) return;
  auto complain = [&](const std::string& why) {
    std::fprintf(stderr, "%s: settings file %s %s; going on with the defaults\n", program.c_str(),
                 EchoName(path).c_str(), why.c_str());
  };
  // Non-blocking: a FIFO in its place must not hold the program up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) complain(std::string("cannot be read: ") + std::strerror(errno));
    return;
  }
  struct stat status {};
  std::string text;
  std::string why;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    why = "is not a regular file";
  } else if (status.st_size > kMostSettingsBytes) {
    why = "is larger than " + std::to_string(kMostSettingsBytes / 1024) + " KiB";
  } else {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= size_t(kMostSettingsBytes)) {
      text.append(buffer, size_t(got));
    }
    if (got < 0) why = std::string("cannot be read: ") + std::strerror(errno);
  }
  close(fd);
  if (why.empty()) {
    std::string error;
    if (ParseSettings(text, options, error)) return;
    why = error;
  }
  complain(why);
}

}  // namespace host
