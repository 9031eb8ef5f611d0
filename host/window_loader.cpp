// host::MakeWindowBackend: the window module, loaded when a window is
// asked for (host/backend.h).
#include <dlfcn.h>

#include <filesystem>

#include "host/backend.h"
#include "host/host.h"
#include "host/scripts/options.h"

namespace host {

namespace {

// While this is set, MakeWindowBackend calls it and loads no module.
WindowBackendFactory linked = nullptr;

// The module's entry (host/window/window.cpp), and the build it belongs to:
// a module of another version is refused rather than called with another
// layout of Options.
using ModuleEntry = Backend* (*)(const Options* options, const std::string* title, std::string* error);
constexpr const char* kEntryName = "tankfield_window_backend";
constexpr const char* kBuildName = "tankfield_window_build";

}  // namespace

void SetLinkedWindowBackend(WindowBackendFactory factory) { linked = factory; }

std::vector<std::string> ModulePaths(const std::string& name) { return ModulePaths(name, ExecutableDir()); }

// Candidates in the order they are tried. For a program in /opt/t/bin these are /opt/t/bin,
// /opt/t/lib/tankfield and then TANKFIELD_WINDOW_LIBDIR under /opt/t.
std::vector<std::string> ModulePaths(const std::string& name, const std::string& executableDir) {
  const std::filesystem::path dir = executableDir;
  // An empty or relative folder would make the search depend on the current directory, so only the
  // absolute folders set at build time are left; the list can come out empty.
  if (!dir.is_absolute()) {
    std::vector<std::string> installed;
    for (const char* folder : {TANKFIELD_WINDOW_FULL_LIBDIR, TANKFIELD_PACKAGE_FULL_LIBDIR}) {
      const std::filesystem::path path = std::filesystem::path(folder) / name;
      if (path.is_absolute() && (installed.empty() || installed.back() != path.string())) {
        installed.push_back(path.string());
      }
    }
    return installed;
  }
  std::vector<std::string> paths = {(dir / name).string(),
                                    (dir.parent_path() / "lib" / "tankfield" / name).string()};
  // With a TANKFIELD_WINDOW_LIBDIR of lib/tankfield this equals the second path, which is then not
  // listed twice.
  const std::string installed = (dir.parent_path() / TANKFIELD_WINDOW_LIBDIR / name).string();
  if (installed != paths.back()) paths.push_back(installed);
  return paths;
}

std::vector<std::string> WindowModulePaths(const std::string& executableDir) {
  return ModulePaths(kWindowModuleName, executableDir);
}

// Takes the first candidate that exists. If that one fails to load, the search ends with its error
// and later candidates are not tried, so a broken module is reported instead of hidden by another
// copy.
void* LoadModuleEntry(const std::string& name, const std::string& what, const char* buildSymbol,
                      const char* entrySymbol, std::string& error) {
  const std::string module = "the " + what + " module ";
  std::string looked;
  void* handle = nullptr;
  for (const std::string& path : ModulePaths(name)) {
    std::error_code ec;
    looked += (looked.empty() ? "" : ", ") + EchoName(path);
    if (!std::filesystem::exists(path, ec)) continue;
    // RTLD_NOW resolves the module's functions here, so a missing one fails with a message now and
    // not in the middle of a later call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      error = module + EchoName(path) + " cannot be loaded (" + (why ? why : "?") + ")";
      return nullptr;
    }
    break;
  }
  if (!handle) {
    error = module + name + " is missing (looked for " + (looked.empty() ? "nothing" : looked) + ")";
    if (ExecutableDir().empty()) {
      error += "; the program's own folder is unknown (/proc/self/exe cannot be read), so only the"
               " installed one is tried";
    }
    return nullptr;
  }
  // dlsym gives the address of a symbol. The build symbol is a pointer variable, hence the extra
  // dereference below, made only after the null test; the entry is a function, so its address is
  // used as it is.
  const auto* build = static_cast<const char* const*>(dlsym(handle, buildSymbol));
  void* entry = dlsym(handle, entrySymbol);
  if (!build || !entry || std::string(*build) != TANKFIELD_WINDOW_BUILD) {
    error = module + name + " belongs to another build (want " + TANKFIELD_WINDOW_BUILD + ", found " +
            (build ? *build : "none") + ")";
    return nullptr;
  }
  return entry;
}

std::unique_ptr<Backend> MakeWindowBackend(const Options& options, const std::string& title,
                                           std::string& error) {
  if (linked) return linked(options, title, error);
  // Loaded once and never closed: SDL's threads and handlers live on to
  // the end of the process.
  static ModuleEntry entry = nullptr;
  // A failed load leaves `entry` null, so the next call searches again; after a success the lookup
  // is skipped.
  if (!entry) {
    entry = reinterpret_cast<ModuleEntry>(LoadModuleEntry(kWindowModuleName, "window", kBuildName, kEntryName, error));
    if (!entry) return nullptr;
  }
  // The module's entry returns a raw pointer, and the caller owns the backend from here on; a null
  // result becomes an empty unique_ptr.
  return std::unique_ptr<Backend>(entry(&options, &title, &error));
}

}  // namespace host
