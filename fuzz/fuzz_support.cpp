#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/pc.h"

namespace fuzzing {

namespace {

std::string MakeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tankfield-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Finding("cannot create the scratch folder");
  return buffer.data();
}

void RemoveScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchDir(), ec);
}

}  // namespace

const std::string& ScratchDir() {
  // Never destroyed, so that the exit handler can still read it.
  static const std::string* const dir = [] {
    auto* made = new std::string(MakeScratchDir());
    std::atexit(RemoveScratchDir);
    return made;
  }();
  return *dir;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Finding("cannot write a scratch file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) Finding("short write of a scratch file");
  std::fclose(f);
  return path;
}

void PowerOnOrDie(const machine::Settings& settings) {
  std::string error;
  if (!machine::PowerOn(settings, error)) {
    std::fprintf(stderr, "power-on failed: %s\n", error.c_str());
    std::abort();
  }
}

void CloseStrayFiles() {
  // DOS hands out handles from 5 on, at most 15 at a time; closing one
  // that is not open only returns an error.
  for (uint16_t handle = 5; handle < 5 + 15; ++handle) pc::DosClose(handle);
}

std::string VbeCapture(const std::string& name) {
  return std::string(TANKFIELD_SOURCE_DIR) + "/tests/fixtures/vbe/" + name;
}

void Finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing
