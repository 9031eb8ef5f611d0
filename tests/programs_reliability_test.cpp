// The fault matrix of the two executables, run headless: missing and
// damaged picture files, a missing Images folder and a heap too small end
// tankfield with "Runtime error NNN at PLACE." and exit code NNN; adapter
// profiles that lie (captured VBE answers patched here) must neither crash
// nor hang tankfield or hlstest, which play a while and end normally. In
// the sanitizer build the executables under test are sanitized too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/outputs/png.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// A short game: moves, an aim, a shot, a scroll, then Esc and the final key.
constexpr const char* kPlay =
    "wait 2\nkey 6\nkey 2\nkey 4\nkey 8\nwait 2\n"
    "press left\nwait 1\nmove 40 30\nwait 2\nmove -300 20\nwait 2\nrelease left\nwait 1\n"
    "key 5\nwait 60\n"
    "press right\nwait 1\nmove 2000 500\nwait 2\nmove -3000 -900\nwait 2\nrelease right\n"
    "wait 2\nkey esc\nwait 2\nkey a\n";

// hlstest: a click per mode (and more than there are modes), then a key.
std::string HlsPlay() {
  std::string script = "wait 5\n";
  for (int i = 0; i < 14; ++i) script += "move 7 5\nwait 2\npress left\nwait 2\nrelease left\nwait 3\n";
  return script + "wait 10\nkey a\n";
}

using Result = testing_support::ProgramRun;

// `text` as a regular expression that matches just it.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class ProgramFaults : public testing::Test {
 protected:
  void SetUp() override {
    // A copy of the bundled data that each test may damage.
    data_ = dir_ / "data";
    fs::create_directories(data_ / "Images");
    const fs::path bundled = testing_support::DataDir();
    fs::copy_file(bundled / "Curseur.bmp", data_ / "Curseur.bmp");
    for (const auto& entry : fs::directory_iterator(bundled / "Images")) {
      fs::copy_file(entry.path(), data_ / "Images" / entry.path().filename());
    }
  }
  // Runs `program` (bin/tankfield or bin/hlstest) headless with seed 1
  // on the test's data and `script`, standard error kept.
  Result Run(const std::string& program, const std::string& script, const std::string& extra = "") {
    dir_.Write("script.txt", script);
    return testing_support::RunProgram(
        dir_.path(), program,
        "--headless --seed 1 --linger 300 --data '" + data_.string() + "' --script script.txt " + extra);
  }

  // The run ended with run-time error `number`: its report is the one and
  // only thing on standard error, and the exit code is the number; after a
  // file the program could not find, open or read (2, 3, 5) the host names the data folder
  // searched on the line after it.
  // `asked` is the DOS name the hint names (a regular expression; any
  // when empty).
  void ExpectRuntimeError(const Result& result, int number, const std::string& asked = "") const {
    EXPECT_EQ(result.code, number) << result.errors;
    char expected[64];
    std::snprintf(expected, sizeof expected, "^Runtime error %03d at [^\\n]+\\.\\n", number);
    const std::string name = asked.empty() ? "[^'\\n]+" : asked;
    const std::string hint = number == 2 || number == 3 || number == 5
                                 ? "tankfield: the data folder searched was '" + Literal(data_.string()) +
                                       "', for '" + name + "' \\(another: --data DIR\\)\\n"
                                 : "";
    EXPECT_TRUE(std::regex_search(result.errors, std::regex(expected + hint + "$"))) << result.errors;
  }

  // Kept for a look when the test fails.
  testing_support::TempDataDir dir_{"tankfield_faults", true};
  fs::path data_;
};

// ------------------------------------------------------- missing files

class MissingPicture : public ProgramFaults, public testing::WithParamInterface<const char*> {};

TEST_P(MissingPicture, EndsWithFileNotFound) {
  ASSERT_TRUE(fs::remove(data_ / GetParam()));
  // The hint names the picture as the program asked for it: its DOS name,
  // in any case, a backslash between folder and file.
  std::string dosName;
  for (const char c : std::string(GetParam())) {
    if (c == '/') {
      dosName += "\\\\";
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      dosName += std::string("[") + char(std::tolower(c)) + char(std::toupper(c)) + "]";
    } else {
      dosName += c == '.' ? std::string("\\.") : std::string(1, c);
    }
  }
  ExpectRuntimeError(Run("bin/tankfield", kPlay), 2, dosName);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPicture, MissingPicture,
    testing::Values("Curseur.bmp", "Images/Mer.img", "Images/Plage.img", "Images/Herbe.img",
                    "Images/h2r1.img", "Images/h2r2.img", "Images/h2r3.img", "Images/h2r4.img",
                    "Images/roche.img", "Images/glace.img", "Images/arbre.img",
                    "Images/Route1.img", "Images/Tank.img", "Images/Poum.img",
                    "Images/crash.img"),
    [](const testing::TestParamInfo<const char*>& param) {
      std::string name = fs::path(param.param).stem().string();
      return name;
    });

TEST_F(ProgramFaults, MissingImagesFolderIsPathNotFound) {
  fs::remove_all(data_ / "Images");
  ExpectRuntimeError(Run("bin/tankfield", kPlay), 3);
}

// ------------------------------------------------------ damaged files

struct Damage {
  const char* name;
  const char* file;
  // Bytes kept; with `eightBit` the file is first replaced by an 8-bit
  // picture of the same size (a 16 x 16 .img, or a BMP with 256 colours).
  size_t keep;
  bool eightBit;
};

// An 8-bit 16 x 16 .img: header, 768 bytes of palette, 256 pixels.
std::vector<uint8_t> EightBitImg() {
  std::vector<uint8_t> img(22 + 768 + 256, 0);
  img[4] = 8;
  img[5] = 16;
  img[7] = 16;
  img[18] = uint8_t((22 + 768) & 0xFF);
  img[19] = uint8_t((22 + 768) >> 8);
  for (int i = 0; i < 768; ++i) img[22 + i] = uint8_t(i);
  return img;
}

// An 8-bit 16 x 16 BMP with a full colour table (biClrUsed 0).
std::vector<uint8_t> EightBitBmp() {
  std::vector<uint8_t> bmp(54 + 1024 + 256, 0);
  auto put32 = [&bmp](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = uint8_t(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, uint32_t(bmp.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, 16);
  put32(22, 16);
  bmp[26] = 1;
  bmp[28] = 8;
  for (int i = 0; i < 256; ++i) put32(54 + 4 * size_t(i), uint32_t(i * 0x010101));
  return bmp;
}

class DamagedPicture : public ProgramFaults, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedPicture, EndsWithReadPastEnd) {
  const Damage& damage = GetParam();
  const fs::path file = data_ / damage.file;
  std::vector<uint8_t> bytes = damage.eightBit
                                   ? (file.extension() == ".bmp" ? EightBitBmp() : EightBitImg())
                                   : ReadBytes(file);
  ASSERT_LT(damage.keep, bytes.size());
  bytes.resize(damage.keep);
  WriteBytes(file, bytes);
  ExpectRuntimeError(Run("bin/tankfield", kPlay), 100);
}

const Damage kDamages[] = {
    {"img_header", "Images/Tank.img", 10, false},
    {"img_header_empty", "Images/Mer.img", 0, false},
    {"img_pixels", "Images/Mer.img", 300, false},
    {"img_last_pixel", "Images/crash.img", 533, false},
    {"img_palette", "Images/Herbe.img", 22 + 100, true},
    {"img_palette_one_short", "Images/roche.img", 22 + 767, true},
    {"img_8bit_pixels", "Images/glace.img", 22 + 768 + 100, true},
    {"bmp_header", "Curseur.bmp", 20, false},
    {"bmp_pixels", "Curseur.bmp", 100, false},
    {"bmp_palette", "Curseur.bmp", 54 + 500, true},
    {"bmp_8bit_pixels", "Curseur.bmp", 54 + 1024 + 10, true},
};

INSTANTIATE_TEST_SUITE_P(Truncated, DamagedPicture, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& param) {
                           return std::string(param.param.name);
                         });

// ----------------------------------------------------------- the heap

TEST_F(ProgramFaults, EveryHeapTooSmallEndsWithHeapOverflow) {
  // The smallest heap with which the game runs to its end, by bisection.
  uint32_t low = 0, high = 512 * 1024;  // low fails, high runs
  ASSERT_EQ(Run("bin/tankfield", kPlay, "--heap " + std::to_string(high)).code, 0);
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    const Result result = Run("bin/tankfield", kPlay, "--heap " + std::to_string(middle));
    ASSERT_TRUE(result.code == 0 || result.code == 203) << middle << ": " << result.errors;
    (result.code == 0 ? high : low) = middle;
  }
  // Too small for the first block, for one of the later ones, for the
  // terrain map, and one byte short of enough.
  for (uint32_t heap : {0u, 1u, 519u, high / 4, high / 2, high - 600, high - 1}) {
    SCOPED_TRACE("heap " + std::to_string(heap));
    ExpectRuntimeError(Run("bin/tankfield", kPlay, "--heap " + std::to_string(heap)), 203);
  }
}

// ------------------------------------------------- adapters that lie

constexpr size_t kCaptureBytes = 7738;
constexpr size_t kTotalMemory = 2 + 18;
size_t StatusOf(int k) { return 514 + 258 * size_t(k); }
size_t BlockOf(int k) { return 516 + 258 * size_t(k); }
constexpr int kMode111 = 0x11;

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

struct Lie {
  const char* name;
  const char* capture;
  void (*apply)(std::vector<uint8_t>& capture);
};

// Every mode, so that hlstest meets the lie in each mode it visits.
template <size_t kField, uint16_t kValue, bool kWord>
void EveryMode(std::vector<uint8_t>& capture) {
  for (int k = 0; k < 28; ++k) {
    if (kWord) {
      Put16(capture, BlockOf(k) + kField, kValue);
    } else {
      capture[BlockOf(k) + kField] = uint8_t(kValue);
    }
  }
}

const Lie kLies[] = {
    {"xresolution_0", "qemu-stdvga-16mb.bin", EveryMode<18, 0, true>},
    {"yresolution_0", "dosbox-s3-2mb.bin", EveryMode<20, 0, true>},
    {"no_writable_window", "qemu-stdvga-16mb.bin", EveryMode<2, 0, false>},
    {"granularity_16k", "qemu-stdvga-16mb.bin", EveryMode<4, 16, true>},
    {"granularity_4k", "qemu-cirrus-4mb.bin", EveryMode<4, 4, true>},
    {"granularity_0", "dosbox-s3-2mb.bin", EveryMode<4, 0, true>},
    {"memory_1mb", "qemu-stdvga-16mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 16); }},
    {"memory_64k", "qemu-cirrus-4mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 1); }},
    {"memory_none", "dosbox-s3-2mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 0); }},
    {"mode_111_refused", "qemu-stdvga-16mb.bin",
     [](std::vector<uint8_t>& c) { Put16(c, StatusOf(kMode111), 0x014F); }},
    {"every_mode_refused", "qemu-cirrus-4mb.bin",
     [](std::vector<uint8_t>& c) {
       for (int k = 0; k < 28; ++k) Put16(c, StatusOf(k), 0x014F);
     }},
    {"line_bytes_0", "qemu-stdvga-16mb.bin", EveryMode<16, 0, true>},
    {"bits_per_pixel_0", "qemu-cirrus-4mb.bin", EveryMode<25, 0, true>},
    {"controller_refused", "dosbox-s3-2mb.bin", [](std::vector<uint8_t>& c) { Put16(c, 0, 0x014F); }},
    // The most a capture may claim (machine::kMaxAdapterMemoryUnits).
    {"memory_64mb", "qemu-cirrus-4mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 1024); }},
};

class LyingAdapter : public ProgramFaults, public testing::WithParamInterface<Lie> {
 protected:
  std::string Adapter() {
    std::vector<uint8_t> capture = ReadBytes(testing_support::VbeCapture(GetParam().capture));
    EXPECT_EQ(capture.size(), kCaptureBytes);
    if (capture.size() != kCaptureBytes) return "";
    GetParam().apply(capture);
    const fs::path path = dir_ / "adapter.bin";
    WriteBytes(path, capture);
    return path.string();
  }
};

TEST_P(LyingAdapter, TankfieldPlaysAndEnds) {
  const std::string adapter = Adapter();
  ASSERT_FALSE(adapter.empty());
  const Result result = Run("bin/tankfield", kPlay, "--adapter '" + adapter + "'");
  EXPECT_EQ(result.code, 0) << result.errors;
}

TEST_P(LyingAdapter, HlstestVisitsItsModesAndEnds) {
  const std::string adapter = Adapter();
  ASSERT_FALSE(adapter.empty());
  const Result result = Run("bin/hlstest", HlsPlay(), "--adapter '" + adapter + "'");
  EXPECT_EQ(result.code, 0) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Patched, LyingAdapter, testing::ValuesIn(kLies),
                         [](const testing::TestParamInfo<Lie>& param) {
                           return std::string(param.param.name);
                         });

// ------------------------------------ adapters that claim too much

// More than a VBE card of the era reports is refused when the capture is
// loaded, with a message and exit 64, before anything is allocated for
// it: a 7.7 KB file once made one shot allocate gigabytes.
const Lie kOverclaims[] = {
    {"memory_4gb", "qemu-stdvga-16mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 0xFFFF); }},
    {"memory_64mb_and_64kb", "qemu-cirrus-4mb.bin", [](std::vector<uint8_t>& c) { Put16(c, kTotalMemory, 1025); }},
    {"width_65535", "qemu-stdvga-16mb.bin", [](std::vector<uint8_t>& c) { Put16(c, BlockOf(kMode111) + 18, 65535); }},
    {"height_1537", "dosbox-s3-2mb.bin", [](std::vector<uint8_t>& c) { Put16(c, BlockOf(kMode111) + 20, 1537); }},
    // 111h said to be a text mode: 640 x 480 characters of 8 x 16.
    {"text_like_111h", "qemu-stdvga-16mb.bin",
     [](std::vector<uint8_t>& c) { c[BlockOf(kMode111)] = uint8_t(c[BlockOf(kMode111)] & ~0x10); }},
    {"line_bytes_40000", "qemu-cirrus-4mb.bin", [](std::vector<uint8_t>& c) { Put16(c, BlockOf(kMode111) + 16, 40000); }},
};

class OverclaimingAdapter : public LyingAdapter {};

TEST_P(OverclaimingAdapter, IsRefusedAtLoadWith64) {
  const std::string adapter = Adapter();
  ASSERT_FALSE(adapter.empty());
  for (const char* program : {"bin/tankfield", "bin/hlstest"}) {
    const Result result = Run(program, HlsPlay() + "shot shot.png\n", "--adapter '" + adapter + "'");
    EXPECT_EQ(result.code, 64) << program << ": " << result.errors;
    EXPECT_NE(result.errors.find("a card"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Patched, OverclaimingAdapter, testing::ValuesIn(kOverclaims),
                         [](const testing::TestParamInfo<Lie>& param) {
                           return std::string(param.param.name);
                         });

// hlstest's driver takes a capture's YResolution 0 at its word: a drawing
// area 65,536 lines high. shot-virtual takes what video memory holds of
// it, at most 4096 lines (the whole area was a 126 MB picture).
TEST_F(ProgramFaults, AVirtualShotStaysWithinVideoMemory) {
  std::vector<uint8_t> capture = ReadBytes(testing_support::VbeCapture("qemu-stdvga-16mb.bin"));
  ASSERT_EQ(capture.size(), kCaptureBytes);
  EveryMode<20, 0, true>(capture);
  WriteBytes(dir_ / "adapter.bin", capture);
  const Result result = Run("bin/hlstest", "wait 5\nshot-virtual v.png\n" + HlsPlay(),
                            "--adapter '" + (dir_ / "adapter.bin").string() + "'");
  EXPECT_EQ(result.code, 0) << result.errors;
  machine::Picture picture;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "v.png").string(), picture, error)) << error;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 4096);
}

// ------------------------------- pictures that are not regular files

struct Kind {
  const char* name;
  void (*make)(const fs::path& picture);  // puts something else in its place
  int error;                              // the run-time error, 0: plays to its end
};

const Kind kKinds[] = {
    {"folder", [](const fs::path& p) { fs::create_directory(p); }, 5},
    {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 5},
    {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 5},
    {"link_loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, 5},
    {"dangling_link", [](const fs::path& p) { fs::create_symlink("nowhere.img", p); }, 2},
};

class PictureKind : public ProgramFaults, public testing::WithParamInterface<Kind> {};

// A picture that is not a regular file ends the program with the error a
// PC gives (005 access denied, as DOS answers for a directory; 002 for a
// link to nothing), never a hang.
TEST_P(PictureKind, EndsWithTheDosError) {
  const fs::path picture = data_ / "Images" / "Tank.img";
  fs::remove(picture);
  GetParam().make(picture);
  ExpectRuntimeError(Run("bin/tankfield", kPlay), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(NotAFile, PictureKind, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& param) { return std::string(param.param.name); });

// Entries whose names differ only by case: the folder for a path, the file
// for a picture, whichever is listed first.
TEST_F(ProgramFaults, CaseLookUpTakesTheEntryOfTheRightKind) {
  fs::rename(data_ / "Images", data_ / "images");
  dir_.Write("data/IMAGES", "a file named like the folder");
  fs::rename(data_ / "Curseur.bmp", data_ / "curseur.bmp");
  fs::create_directory(data_ / "CURSEUR.BMP");
  if (fs::equivalent(data_ / "images", data_ / "IMAGES")) GTEST_SKIP() << "the host file system ignores case";
  const Result result = Run("bin/tankfield", kPlay);
  EXPECT_EQ(result.code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
}

}  // namespace
