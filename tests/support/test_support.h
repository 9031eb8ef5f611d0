// Shared helpers of the tests: a powered-on PC for each test, paths, files
// and a folder of one test's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"

namespace testing_support {

// Power the PC on with `settings` (default adapter unless given); fails
// the test when it cannot.
void PowerOn(machine::Settings settings = {});

// The capture of real VBE answers tests/fixtures/vbe/NAME.
std::string VbeCapture(const std::string& name);
// The programs' bundled data folder and the build folder.
std::string DataDir();
std::string BinaryDir();
std::string SourceDir();

// A whole file, or nothing when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Runs `body` with standard error captured into `errors`; gives the code
// of the program end it raised, or -1 when it returned.
int RunToEnd(const std::function<void()>& body, std::string& errors);

// "Runtime error NNN at PLACE.\n" with a place that is not empty, and
// nothing else.
bool IsRunErrorReport(const std::string& message, int number);

// What a run of one of the built executables left.
struct ProgramRun {
  int code = -1;       // its exit code; -1 when it did not exit by itself
  std::string errors;  // what it wrote on standard error
};

// Runs the built executable PROGRAM (e.g. "bin/tankfield") in folder DIR
// with ARGUMENTS, quoted for the shell by the caller; its standard output
// and error go to DIR/stdout.txt and DIR/stderr.txt.
ProgramRun RunProgram(const std::filesystem::path& dir, const std::string& program,
                      const std::string& arguments);

// A fresh folder for one test under the system's temporary folder, named
// after PREFIX, the test and the process, so that tests running at once
// (other build folders included) never share one. It goes with the
// object, unless `keepOnFailure` is set and the test failed: then it stays
// for a look.
class TempDataDir {
 public:
  explicit TempDataDir(const std::string& prefix, bool keepOnFailure = false);
  ~TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // NAME (a relative path) inside the folder, as a string.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // Writes NAME inside the folder, making the folders on its way.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& text) const;

  // Powers the PC on with this folder as its data folder (drive C:).
  void PowerOn(machine::Settings settings = {}) const;

 private:
  std::filesystem::path path_;
  bool keepOnFailure_;
};

inline std::filesystem::path operator/(const TempDataDir& dir, const std::filesystem::path& name) {
  return dir.path() / name;
}

// A parameterized case's name: its index, then `text` with every run of
// characters other than letters and digits as one '_' (at most 48 of them).
std::string CaseName(size_t index, const std::string& text);
// A mode number as it is written: 111h.
std::string ModeName(uint16_t mode);

}  // namespace testing_support
