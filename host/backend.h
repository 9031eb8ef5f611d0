// How the emulated PC meets the real machine: a back-end is called at the
// start of every vertical retrace, after the script's input for that
// retrace has reached the PC. The headless back-end does nothing there;
// the window back-end presents the frame, turns host events into PC input
// and paces virtual time to real time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace host {

struct Options;  // host/scripts/options.h

class Backend {
 public:
  virtual ~Backend() = default;
  // Start of a vertical retrace. May end the program with
  // machine::EndProgram.
  virtual void Retrace() = 0;
  // True when input from the script should be paced in real time.
  virtual bool RealTime() const = 0;
  // The program has ended (normally or not); last chance to flush.
  virtual void Finish() {}
};

std::unique_ptr<Backend> MakeHeadlessBackend();
// nullptr with a message when no display can be opened, or when the
// window module cannot be loaded.
std::unique_ptr<Backend> MakeWindowBackend(const Options& options, const std::string& title,
                                           std::string& error);

// The window back-end (host/window/window.cpp and SDL) is a module of its
// own, libtankfield-window.so, loaded by MakeWindowBackend only when a
// window is asked for: a headless run never loads SDL and its libraries.
// The module takes the PC's and the host's functions from the executable.
constexpr const char* kWindowModuleName = "libtankfield-window.so";
// Where a module of the programs (this one, the video encoder's) is
// looked for, in this order: beside the executable, then
// <executable dir>/../lib/tankfield/ (the build tree's layout), then the
// install's <executable dir>/../<module dir>/ where that differs
// (lib/x86_64-linux-gnu/tankfield/ on Debian). Without the executable's
// folder (no /proc: a chroot, a sandbox) only the install's module folder
// as an absolute path: never a path relative to the current folder, where
// anyone may have put a library whose code would run at loading.
std::vector<std::string> ModulePaths(const std::string& name);
// The same for an executable in `executableDir` ("" when unknown).
std::vector<std::string> ModulePaths(const std::string& name, const std::string& executableDir);
// The window module's.
std::vector<std::string> WindowModulePaths(const std::string& executableDir);

// The entry `entrySymbol` of the module `name` ("the window module"'s
// `what` is "window"), found in ModulePaths(name) and opened there, and
// never closed. A module whose `buildSymbol` names another build is
// refused rather than called with another layout of the host's types.
// nullptr with `error` saying why (missing, not loadable, another build).
void* LoadModuleEntry(const std::string& name, const std::string& what, const char* buildSymbol,
                      const char* entrySymbol, std::string& error);

using WindowBackendFactory = std::unique_ptr<Backend> (*)(const Options& options,
                                                          const std::string& title,
                                                          std::string& error);
// Code that links the window back-end itself (its tests) makes
// MakeWindowBackend use it instead of the module.
void SetLinkedWindowBackend(WindowBackendFactory factory);

}  // namespace host
