// DOS files on drive C: (a host folder), the heap, and the run-time
// library's fatal errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class DosTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "Images" / "Sub");
    Write("Images/Tank.img", "0123456789");
    Write("Curseur.bmp", "BM");
    Write("both.txt", "lower");
    Write("BOTH.TXT", "upper");
    machine::Settings settings;
    settings.heapLimit = 1000;
    dir.PowerOn(settings);
  }

  void Write(const std::string& name, const std::string& text) { dir.Write(name, text); }

  static std::string ReadAll(uint16_t handle) {
    char buffer[64];
    uint16_t got = 0;
    EXPECT_EQ(pc::DosRead(handle, buffer, sizeof buffer, got), pc::kDosOk);
    return std::string(buffer, got);
  }

  testing_support::TempDataDir dir{"platform-dos"};
};

struct OpenCase {
  const char* path;
  uint16_t error;
};

TEST_F(DosTest, OpenResolvesDosPaths) {
  const OpenCase cases[] = {
      {"Images\\Tank.img", pc::kDosOk},
      {"IMAGES\\tank.IMG", pc::kDosOk},
      {"images/tank.img", pc::kDosOk},
      {"C:\\Images\\Tank.img", pc::kDosOk},
      {"c:images\\.\\Sub\\..\\tank.img", pc::kDosOk},
      {"\\curseur.bmp", pc::kDosOk},
      {"..\\Curseur.bmp", pc::kDosPathNotFound},
      {"Images\\..\\..\\Curseur.bmp", pc::kDosPathNotFound},
      {"D:\\Curseur.bmp", pc::kDosPathNotFound},
      {"Images\\Poum.img", pc::kDosFileNotFound},
      {"Nowhere\\Tank.img", pc::kDosPathNotFound},
      {"Curseur.bmp\\Tank.img", pc::kDosPathNotFound},
      {"Images", pc::kDosAccessDenied},
      {"Images\\", pc::kDosFileNotFound},
      {"", pc::kDosFileNotFound},
  };
  for (const OpenCase& c : cases) {
    uint16_t handle = 0;
    const uint16_t error = pc::DosOpen(c.path, handle);
    EXPECT_EQ(error, c.error) << c.path;
    if (error == pc::kDosOk) {
      EXPECT_EQ(handle, 5) << c.path;
      EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    }
  }
}

TEST_F(DosTest, ExactCaseWinsOverAnotherCase) {
  if (!fs::exists(dir / "both.txt") || !fs::exists(dir / "BOTH.TXT") || fs::equivalent(dir / "both.txt", dir / "BOTH.TXT")) {
    GTEST_SKIP() << "the host file system ignores case";
  }
  uint16_t handle = 0;
  ASSERT_EQ(pc::DosOpen("BOTH.TXT", handle), pc::kDosOk);
  EXPECT_EQ(ReadAll(handle), "upper");
  pc::DosClose(handle);
  ASSERT_EQ(pc::DosOpen("both.txt", handle), pc::kDosOk);
  EXPECT_EQ(ReadAll(handle), "lower");
  pc::DosClose(handle);
  ASSERT_EQ(pc::DosOpen("Both.txt", handle), pc::kDosOk);  // neither is exact: byte order decides
  EXPECT_EQ(ReadAll(handle), "upper");
}

// What a picture's name may stand for on the host, and the DOS error a
// program gets: only a regular file (or a link to one) opens; a folder, a
// FIFO, a device or a link that loops is 005 (access denied, what DOS
// answers for a directory), a link to nothing 002. Nothing blocks: a FIFO
// once hung open() for good.
TEST_F(DosTest, OnlyRegularFilesOpen) {
  fs::create_directory(dir / "Images" / "Folder.img");
  ASSERT_EQ(mkfifo((dir / "Images" / "Pipe.img").c_str(), 0600), 0);
  fs::create_symlink("Loop.img", dir / "Images" / "Loop.img");
  fs::create_symlink("Nowhere.img", dir / "Images" / "Gone.img");
  fs::create_symlink("Tank.img", dir / "Images" / "Link.img");
  fs::create_symlink("/dev/null", dir / "Images" / "Null.img");
  Write("Images/Locked.img", "locked");
  fs::permissions(dir / "Images" / "Locked.img", fs::perms::none);
  const OpenCase cases[] = {
      {"Images\\Folder.img", pc::kDosAccessDenied},
      {"Images\\Pipe.img", pc::kDosAccessDenied},
      {"Images\\Loop.img", pc::kDosAccessDenied},
      {"Images\\Gone.img", pc::kDosFileNotFound},
      {"Images\\Link.img", pc::kDosOk},
      {"images\\link.IMG", pc::kDosOk},
      {"Images\\Null.img", pc::kDosAccessDenied},
      {"Images\\Locked.img", geteuid() == 0 ? pc::kDosOk : pc::kDosAccessDenied},  // root reads it
  };
  for (const OpenCase& c : cases) {
    uint16_t handle = 0;
    const uint16_t error = pc::DosOpen(c.path, handle);
    EXPECT_EQ(error, c.error) << c.path;
    if (error == pc::kDosOk) {
      EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    }
  }
}

// Names that differ only by case: a path component takes the folder, the
// last name the file, whichever spelling is exact.
TEST_F(DosTest, CaseLookUpPrefersTheEntryOfTheRightKind) {
  fs::create_directory(dir / "pics");
  Write("pics/a.img", "in the folder");
  Write("PICS", "a file named like the folder");
  fs::create_directory(dir / "CURSEUR.BMP");  // a folder named like the cursor file
  if (fs::equivalent(dir / "pics", dir / "PICS")) GTEST_SKIP() << "the host file system ignores case";
  for (const char* path : {"pics\\a.img", "PICS\\A.IMG", "Pics\\a.img"}) {
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen(path, handle), pc::kDosOk) << path;
    EXPECT_EQ(ReadAll(handle), "in the folder") << path;
    pc::DosClose(handle);
  }
  for (const char* path : {"CURSEUR.BMP", "curseur.bmp", "Curseur.bmp"}) {
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen(path, handle), pc::kDosOk) << path;
    EXPECT_EQ(ReadAll(handle), "BM") << path;
    pc::DosClose(handle);
  }
  uint16_t handle = 0;
  EXPECT_EQ(pc::DosOpen("PICS", handle), pc::kDosOk);  // as a last name, the file
  EXPECT_EQ(ReadAll(handle), "a file named like the folder");
  pc::DosClose(handle);
}

TEST_F(DosTest, ShortReadAndSeek) {
  uint16_t handle = 0;
  ASSERT_EQ(pc::DosOpen("Images\\Tank.img", handle), pc::kDosOk);
  char buffer[8];
  uint16_t got = 0;
  EXPECT_EQ(pc::DosRead(handle, buffer, 8, got), pc::kDosOk);
  EXPECT_EQ(got, 8);
  EXPECT_EQ(pc::DosRead(handle, buffer, 8, got), pc::kDosOk);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(pc::DosSeek(handle, 3), pc::kDosOk);
  EXPECT_EQ(ReadAll(handle), "3456789");
  EXPECT_EQ(pc::DosSeek(handle, 100), pc::kDosOk);
  EXPECT_EQ(ReadAll(handle), "");
}

// Files longer than the PC's block of a file: small reads across the
// blocks' ends, seeks back, forward and inside the current block, and
// reads that end at the file's end give the file's bytes in order.
TEST_F(DosTest, ReadsAndSeeksAcrossBlocksGiveTheFilesBytes) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  Write("Long.dat", text);
  uint16_t handle = 0;
  ASSERT_EQ(pc::DosOpen("LONG.DAT", handle), pc::kDosOk);
  struct Step {
    uint32_t seek;  // UINT32_MAX: read on from where the last read ended
    uint16_t count;
  };
  const Step steps[] = {{UINT32_MAX, 3}, {4090, 11},   {UINT32_MAX, 4096}, {2, 5},        {8190, 3},
                        {UINT32_MAX, 9000}, {9998, 8}, {4095, 1},          {UINT32_MAX, 2}, {20000, 4}};
  uint32_t at = 0;
  for (const Step& step : steps) {
    if (step.seek != UINT32_MAX) {
      ASSERT_EQ(pc::DosSeek(handle, step.seek), pc::kDosOk);
      at = step.seek;
    }
    SCOPED_TRACE(testing::Message() << "read of " << step.count << " at " << at);
    std::string got(step.count, '?');
    uint16_t bytes = 0;
    ASSERT_EQ(pc::DosRead(handle, got.data(), step.count, bytes), pc::kDosOk);
    const std::string expected = at < text.size() ? text.substr(at, step.count) : std::string();
    EXPECT_EQ(got.substr(0, bytes), expected);
    at += bytes;
  }
  EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
}

TEST_F(DosTest, HandlesAreLimitedAndChecked) {
  uint16_t handles[15];
  for (uint16_t& h : handles) ASSERT_EQ(pc::DosOpen("Curseur.bmp", h), pc::kDosOk);
  EXPECT_EQ(handles[0], 5);
  uint16_t extra = 0;
  EXPECT_EQ(pc::DosOpen("Curseur.bmp", extra), pc::kDosTooManyFiles);
  EXPECT_EQ(pc::DosClose(handles[3]), pc::kDosOk);
  EXPECT_EQ(pc::DosClose(handles[3]), pc::kDosInvalidHandle);
  EXPECT_EQ(pc::DosClose(99), pc::kDosInvalidHandle);
  uint16_t got = 0;
  char byte;
  EXPECT_EQ(pc::DosRead(4, &byte, 1, got), pc::kDosInvalidHandle);
  EXPECT_EQ(pc::DosOpen("Curseur.bmp", extra), pc::kDosOk);
  EXPECT_EQ(extra, handles[3]);
}

// A file opened again after its close reads what the name leads to now:
// the same file rewritten in place, another file put in its place, a
// folder or nothing at all.
TEST_F(DosTest, ReopenSeesTheFileAsItIsNow) {
  const auto readAgain = [](const char* path, std::string& text) {
    uint16_t handle = 0;
    const uint16_t error = pc::DosOpen(path, handle);
    if (error == pc::kDosOk) {
      text = ReadAll(handle);
      EXPECT_EQ(pc::DosClose(handle), pc::kDosOk);
    }
    return error;
  };
  std::string text;
  ASSERT_EQ(readAgain("Images\\Tank.img", text), pc::kDosOk);
  EXPECT_EQ(text, "0123456789");
  Write("Images/Tank.img", "rewritten");
  ASSERT_EQ(readAgain("Images\\Tank.img", text), pc::kDosOk);
  EXPECT_EQ(text, "rewritten");
  Write("Images/New.img", "another file");
  fs::rename(dir / "Images" / "New.img", dir / "Images" / "Tank.img");
  ASSERT_EQ(readAgain("Images\\Tank.img", text), pc::kDosOk);
  EXPECT_EQ(text, "another file");
  ASSERT_EQ(readAgain("images\\TANK.IMG", text), pc::kDosOk) << "the same file by another spelling";
  EXPECT_EQ(text, "another file");
  fs::remove(dir / "Images" / "Tank.img");
  EXPECT_EQ(readAgain("Images\\Tank.img", text), pc::kDosFileNotFound);
  fs::create_directory(dir / "Images" / "Tank.img");
  EXPECT_EQ(readAgain("Images\\Tank.img", text), pc::kDosAccessDenied);
}

TEST_F(DosTest, HeapHonoursItsLimit) {
  uint8_t* a = static_cast<uint8_t*>(pc::DosAlloc(600));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(a[i], 0);
  EXPECT_EQ(pc::DosAlloc(401), nullptr);
  void* b = pc::DosAlloc(400);
  EXPECT_NE(b, nullptr);
  void* empty1 = pc::DosAlloc(0);
  void* empty2 = pc::DosAlloc(0);
  EXPECT_NE(empty1, nullptr);
  EXPECT_NE(empty1, empty2);
  EXPECT_EQ(machine::HeapInUse(), 1000u);
  pc::DosFree(a, 600);
  EXPECT_EQ(machine::HeapInUse(), 400u);
  EXPECT_NE(pc::DosAlloc(600), nullptr);
  machine::Settings settings;
  testing_support::PowerOn(settings);
  EXPECT_EQ(machine::HeapInUse(), 0u);
}

TEST_F(DosTest, FreeWithTheWrongSizeIsAProgramFault) {
  void* block = pc::DosAlloc(100);
  EXPECT_DEBUG_DEATH(pc::DosFree(block, 50), "freed with 50 bytes, it has 100");
#ifdef NDEBUG
  // Without the abort the block is still released whole.
  EXPECT_EQ(machine::HeapInUse(), 0u);
#endif
}

TEST_F(DosTest, GetMemFailureIsRuntimeError203) {
  std::string message;
  const int code = testing_support::RunToEnd([] { rt::GetMem(2000, "X"); }, message);
  EXPECT_EQ(message, "Runtime error 203 at X.\n");
  EXPECT_EQ(code, 203);
}

struct FileErrorCase {
  const char* name;
  uint16_t count;
  const char* message;
};

TEST_F(DosTest, FileFailuresAreRuntimeErrors) {
  const FileErrorCase cases[] = {
      {"Images\\Poum.img", 0, "Runtime error 002 at Load.\n"},
      {"Nowhere\\Poum.img", 0, "Runtime error 003 at Load.\n"},
      {"Images\\Tank.img", 11, "Runtime error 100 at Load.\n"},
  };
  for (const FileErrorCase& c : cases) {
    std::string message;
    const int code = testing_support::RunToEnd(
        [&] {
          rt::File file;
          rt::Reset(file, c.name, "Load");
          rt::BlockRead(file, nullptr, 0, "Load");
          char buffer[16];
          rt::BlockRead(file, buffer, c.count, "Load");
        },
        message);
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(code, std::stoi(std::string(c.message).substr(14, 3))) << c.name;
  }
}

TEST_F(DosTest, RunTimeFilesReadSeekAndClose) {
  rt::File file;
  rt::Reset(file, "images\\tank.img", "Load");
  EXPECT_TRUE(file.open);
  rt::Seek(file, 6, "Load");
  char buffer[4];
  rt::BlockRead(file, buffer, 4, "Load");
  EXPECT_EQ(std::string(buffer, 4), "6789");
  rt::Close(file, "Load");
  EXPECT_FALSE(file.open);
}

TEST(ShortString, KeepsAtMost255Characters) {
  rt::ShortString s(std::string(300, 'x'));
  EXPECT_EQ(s.length, 255);
  s.Assign("Images\\");
  s.Append("Tank.img");
  EXPECT_EQ(s.View(), "Images\\Tank.img");
  s.Append(std::string(300, 'y'));
  EXPECT_EQ(s.length, 255);
}

}  // namespace
