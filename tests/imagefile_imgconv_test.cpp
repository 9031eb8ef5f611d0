// The imgconv converter, run as the build made it: pixel-art source to
// PNG, .img and BMP, and back; depth 24 round-trips exactly, depths 15 and
// 16 within the rounding of their 5- and 6-bit fields, and what it writes
// is drawn right by the programs' own readers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagefile/imagefile.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// 7 x 5 pixels of six colours, the odd width on purpose.
const std::vector<std::string> kRows = {"abcdefa", "bcdefab", "cdefabc", "defabcd", "efabcde"};
const Rgb kColours[6] = {{255, 255, 255}, {10, 20, 30}, {200, 100, 7}, {1, 130, 250},
                         {129, 127, 64},  {33, 222, 99}};

Rgb Expected(int x, int y) { return kColours[kRows[y][x] - 'a']; }

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImgconvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = testing_support::BinaryDir() + "/tools/imgconv";
    ASSERT_TRUE(fs::exists(tool)) << "build the imgconv target first";
    dir = fs::path(::testing::TempDir()) /
          ("imgconv_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream art(dir / "art.txt");
    art << "# test picture\npalette\n";
    for (int i = 0; i < 6; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%c %02x%02x%02x  colour\n", 'a' + i, kColours[i].r,
                    kColours[i].g, kColours[i].b);
      art << line;
    }
    art << "pixels\n";
    for (const std::string& row : kRows) art << row << "\n";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs imgconv with `arguments` in the test's folder; its exit code.
  int Run(const std::string& arguments) {
    const std::string command =
        "cd '" + dir.string() + "' && '" + tool + "' " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() const {
    const Bytes bytes = ReadBytes(dir / "err.txt");
    return {bytes.begin(), bytes.end()};
  }

  // The pixels of a depth-24 .img written by imgconv, top row first.
  std::vector<Rgb> Pixels24(const std::string& name) const {
    const Bytes file = ReadBytes(dir / name);
    EXPECT_EQ(file.size(), 22u + 7 * 5 * 3);
    EXPECT_EQ(file[4], 24);
    std::vector<Rgb> pixels;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        const size_t at = 22 + ((4 - y) * 7 + x) * 3;  // rows bottom-up
        pixels.push_back({file[at], file[at + 1], file[at + 2]});
      }
    }
    return pixels;
  }

  // Draws `name` with the programs' reader in `mode` and reads it back.
  std::vector<Rgb> Drawn(const std::string& name, uint16_t mode, bool bmp) const {
    machine::Settings settings;
    settings.dataDir = dir.string();
    testing_support::PowerOn(settings);
    vesa::InitDriver();
    vesa::SetMode(mode, false);
    if (bmp) {
      imagefile::BmpRecord record;
      record.FileName = rt::ShortString(name);
      imagefile::LoadBmp(record, false);
    } else {
      imagefile::ImgRecord record;
      record.FileName = rt::ShortString(name);
      imagefile::LoadImg(record, false, false);
    }
    std::vector<Rgb> pixels;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        vesa::GetPixelRGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), r, g, b);
        pixels.push_back({r, g, b});
      }
    }
    return pixels;
  }

  std::string tool;
  fs::path dir;
};

std::vector<Rgb> ArtPixels() {
  std::vector<Rgb> pixels;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) pixels.push_back(Expected(x, y));
  }
  return pixels;
}

TEST_F(ImgconvTest, DepthTwentyFourRoundTripsExactly) {
  ASSERT_EQ(Run("art2png art.txt a.png"), 0) << Stderr();
  ASSERT_EQ(Run("png2img a.png a.img --depth 24"), 0) << Stderr();
  ASSERT_EQ(Run("img2png a.img b.png"), 0) << Stderr();
  ASSERT_EQ(Run("png2img b.png b.img --depth 24"), 0) << Stderr();
  EXPECT_EQ(Pixels24("a.img"), ArtPixels());
  EXPECT_EQ(ReadBytes(dir / "a.img"), ReadBytes(dir / "b.img"));
  EXPECT_EQ(Drawn("a.img", 0x112, false), ArtPixels());
}

struct Depth {
  int depth;
  int redStep, greenStep, blueStep;  // largest rounding error per field
};

class ImgconvDepthTest : public ImgconvTest, public ::testing::WithParamInterface<Depth> {};

TEST_P(ImgconvDepthTest, RoundTripStaysWithinTheFieldRounding) {
  const Depth& d = GetParam();
  ASSERT_EQ(Run("art2png art.txt a.png"), 0) << Stderr();
  ASSERT_EQ(Run("png2img a.png a.img --depth " + std::to_string(d.depth)), 0) << Stderr();
  ASSERT_EQ(Run("img2png a.img b.png"), 0) << Stderr();
  ASSERT_EQ(Run("png2img b.png b.img --depth 24"), 0) << Stderr();
  const std::vector<Rgb> back = Pixels24("b.img");
  const std::vector<Rgb> art = ArtPixels();
  for (size_t i = 0; i < art.size(); ++i) {
    EXPECT_LE(std::abs(back[i].r - art[i].r), d.redStep) << i;
    EXPECT_LE(std::abs(back[i].g - art[i].g), d.greenStep) << i;
    EXPECT_LE(std::abs(back[i].b - art[i].b), d.blueStep) << i;
  }
  // Converting again changes nothing: the rounding is stable.
  ASSERT_EQ(Run("png2img b.png c.img --depth " + std::to_string(d.depth)), 0) << Stderr();
  EXPECT_EQ(ReadBytes(dir / "a.img"), ReadBytes(dir / "c.img"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ImgconvDepthTest,
                         ::testing::Values(Depth{8, 0, 0, 0}, Depth{15, 4, 4, 4},
                                           Depth{16, 4, 2, 4}, Depth{32, 0, 0, 0}),
                         [](const auto& p) { return "Depth" + std::to_string(p.param.depth); });

TEST_F(ImgconvTest, SixteenBitImgDrawsItsFields) {
  ASSERT_EQ(Run("art2img art.txt a.img"), 0) << Stderr();
  const Bytes file = ReadBytes(dir / "a.img");
  ASSERT_EQ(file.size(), 22u + 7 * 5 * 2);
  EXPECT_EQ(file[4], 16);
  EXPECT_EQ(file[5] | file[6] << 8, 7);
  EXPECT_EQ(file[7] | file[8] << 8, 5);
  EXPECT_EQ(file[18] | file[19] << 8, 22);
  std::vector<Rgb> fields;
  for (const Rgb& c : ArtPixels()) {
    fields.push_back({(c.r * 31 + 127) / 255, (c.g * 63 + 127) / 255, (c.b * 31 + 127) / 255});
  }
  EXPECT_EQ(Drawn("a.img", 0x111, false), fields);
}

TEST_F(ImgconvTest, EightBitImgCarriesItsPalette) {
  ASSERT_EQ(Run("art2img art.txt a.img --depth 8"), 0) << Stderr();
  const Bytes file = ReadBytes(dir / "a.img");
  ASSERT_EQ(file.size(), 22u + 768 + 7 * 5);
  EXPECT_EQ(file[18] | file[19] << 8, 790);
  EXPECT_EQ(Drawn("a.img", 0x112, false), ArtPixels());
}

TEST_F(ImgconvTest, BmpFilesDrawExactly) {
  for (const char* bits : {"8", "24"}) {
    ASSERT_EQ(Run(std::string("art2bmp art.txt a.bmp --bits ") + bits), 0) << Stderr();
    EXPECT_EQ(Drawn("a.bmp", 0x112, true), ArtPixels()) << bits;
    ASSERT_EQ(Run("art2png art.txt a.png"), 0) << Stderr();
    ASSERT_EQ(Run(std::string("png2bmp a.png b.bmp --bits ") + bits), 0) << Stderr();
    EXPECT_EQ(ReadBytes(dir / "a.bmp"), ReadBytes(dir / "b.bmp")) << bits;
    ASSERT_EQ(Run("bmp2png b.bmp c.png"), 0) << Stderr();
    ASSERT_EQ(Run("png2img c.png c.img --depth 24"), 0) << Stderr();
    EXPECT_EQ(Pixels24("c.img"), ArtPixels()) << bits;
  }
}

TEST_F(ImgconvTest, DumpNamesTheHeaderFields) {
  ASSERT_EQ(Run("art2img art.txt a.img"), 0) << Stderr();
  ASSERT_EQ(Run("dump a.img"), 0) << Stderr();
  const Bytes out = ReadBytes(dir / "out.txt");
  EXPECT_NE(std::string(out.begin(), out.end()).find("depth 16 width 7 height 5 data offset 22"),
            std::string::npos);
  ASSERT_EQ(Run("art2bmp art.txt a.bmp"), 0) << Stderr();
  ASSERT_EQ(Run("dump a.bmp"), 0) << Stderr();
  const Bytes bmp = ReadBytes(dir / "out.txt");
  EXPECT_NE(std::string(bmp.begin(), bmp.end()).find("biWidth 7 (read as 8)"), std::string::npos);
}

TEST_F(ImgconvTest, FailuresExplainThemselves) {
  // The programs' exit codes: 64 usage, 65 bad data, 66 input, 74 output.
  EXPECT_EQ(Run(""), 64);
  EXPECT_NE(Stderr().find("usage: imgconv"), std::string::npos);
  EXPECT_EQ(Run("png2img a.png"), 64);
  EXPECT_EQ(Run("art2img art.txt a.img --depth 12"), 64);
  EXPECT_EQ(Run("frobnicate a b"), 64);
  EXPECT_EQ(Run("img2png absent.img a.png"), 66);
  EXPECT_NE(Stderr().find("absent.img"), std::string::npos);
  EXPECT_EQ(Run("png2img absent.png a.img"), 66);
  EXPECT_EQ(Run("art2img absent.txt a.img"), 66);
  EXPECT_EQ(Run("dump absent.img"), 66);

  // Outputs that cannot be written: into a folder that is not there.
  ASSERT_EQ(Run("art2png art.txt a.png"), 0) << Stderr();
  EXPECT_EQ(Run("art2img art.txt none/a.img"), 74);
  EXPECT_NE(Stderr().find("none/a.img"), std::string::npos) << Stderr();
  EXPECT_EQ(Run("png2bmp a.png none/a.bmp"), 74);
  EXPECT_EQ(Run("art2png art.txt none/a.png"), 74);

  // A file that is there but no picture.
  std::ofstream(dir / "junk.png") << "not a picture";
  EXPECT_EQ(Run("png2img junk.png j.img"), 65);
  EXPECT_EQ(Run("img2png junk.png j.png"), 65);

  // A colour too dark for 16 bits would become the transparent key.
  std::ofstream(dir / "dark.txt") << "palette\nd 030103\npixels\ndd\n";
  EXPECT_EQ(Run("art2img dark.txt d.img"), 65);
  EXPECT_NE(Stderr().find("transparent"), std::string::npos);
  EXPECT_EQ(Run("art2img dark.txt d.img --depth 24"), 0);

  std::ofstream(dir / "ragged.txt") << "palette\na ffffff\npixels\naa\na\n";
  EXPECT_EQ(Run("art2img ragged.txt r.img"), 65);
  EXPECT_NE(Stderr().find("ragged.txt:5"), std::string::npos) << Stderr();
}

}  // namespace
