#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

void PowerOn(machine::Settings settings) {
  std::string error;
  ASSERT_TRUE(machine::PowerOn(settings, error)) << error;
}

std::string VbeCapture(const std::string& name) {
  return std::string(TANKFIELD_SOURCE_DIR) + "/tests/fixtures/vbe/" + name;
}

std::string DataDir() { return TANKFIELD_DATA_DIR; }
std::string BinaryDir() { return TANKFIELD_BINARY_DIR; }
std::string SourceDir() { return TANKFIELD_SOURCE_DIR; }

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int RunToEnd(const std::function<void()>& body, std::string& errors) {
  testing::internal::CaptureStderr();
  int code = -1;
  try {
    body();
  } catch (const machine::ProgramEnd& end) {
    code = end.code;
  }
  errors = testing::internal::GetCapturedStderr();
  return code;
}

bool IsRunErrorReport(const std::string& message, int number) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", number);
  const std::string start(prefix);
  return message.size() > start.size() + 2 && message.compare(0, start.size(), start) == 0 &&
         message.compare(message.size() - 2, 2, ".\n") == 0 &&
         message.find('\n') == message.size() - 1;
}

ProgramRun RunProgram(const fs::path& dir, const std::string& program, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && '" + BinaryDir() + "/" + program + "' " +
                              arguments + " > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.errors = ReadText(dir / "stderr.txt");
  return run;
}

namespace {

// PREFIX_SUITE_TEST_PID_K, parameterised names' slashes made underscores.
std::string FolderName(const std::string& prefix) {
  static int made = 0;
  std::string name = prefix;
  if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("_") + info->test_suite_name() + "_" + info->name();
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name + "_" + std::to_string(getpid()) + "_" + std::to_string(++made);
}

}  // namespace

TempDataDir::TempDataDir(const std::string& prefix, bool keepOnFailure)
    : path_(fs::temp_directory_path() / FolderName(prefix)), keepOnFailure_(keepOnFailure) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDataDir::~TempDataDir() {
  if (keepOnFailure_ && testing::Test::HasFailure()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDataDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  fs::create_directories((path_ / name).parent_path());
  WriteBytes(path_ / name, bytes);
}

void TempDataDir::Write(const std::string& name, const std::string& text) const {
  Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

void TempDataDir::PowerOn(machine::Settings settings) const {
  settings.dataDir = path_.string();
  testing_support::PowerOn(settings);
}

std::string CaseName(size_t index, const std::string& text) {
  std::string name = std::to_string(index) + "_";
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
    if (name.size() >= 48) break;
  }
  if (name.back() == '_') name.pop_back();
  return name;
}

std::string ModeName(uint16_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", mode);
  return text;
}

}  // namespace testing_support
