// The settings that stay from one run in a window to the next: a file of
// the user's own, which the programs read and never write.
//
//   # ~/.config/tankfield/settings.conf
//   scale = 2
//   fullscreen = no
//   stretch = no
//   sensitivity = 1.5
//   capture-dir = ~/Pictures
//   video-format = mp4
//
// One `key = value` a line; blank lines, lines starting with `#` and a `#`
// after a space or tab to the end of its line are left alone. Each key
// takes the values of its command-line option (scale, sensitivity,
// capture-dir, video-format) or yes / no (fullscreen, stretch); an option
// given on the command line wins over its key. A window run reads it
// (host::Run), a headless one never does.
#pragma once

#include <string>

#include "host/scripts/options.h"

namespace host {

// The settings file of `program`: PROGRAM/settings.conf in
// $XDG_CONFIG_HOME (when that is an absolute path), else in ~/.config;
// empty when neither is known.
std::string SettingsPath(const std::string& program);

// The keys of `text` into `options`, each one whose option is not in
// `options.given`. False at the first line that is not a known key with a
// good value: `error` says which line and why, and `options` is left as it
// was. A capture-dir must be an absolute path, or start with ~/ (the home
// folder), and name a folder that is there.
bool ParseSettings(const std::string& text, Options& options, std::string& error);

// The settings file of `program` (host::SettingsPath) into `options`. No
// file: nothing changes. A file that cannot be read or has a bad line is
// named on stderr with the line and the reason, and `options` keep the
// command line's values and the defaults.
void LoadSettings(const std::string& program, Options& options);

}  // namespace host
