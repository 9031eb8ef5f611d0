// BMP files written by ImageMagick (tests/fixtures/images/bmp, made by
// make_bmp_fixtures.sh there) draw exactly the pixels ImageMagick decodes
// from them: 24-bit and 8-bit palette files, widths 1 to 9, heights 2 and
// 3, so every remainder of the padded rows occurs. The rounded-up column
// of an odd width comes from the pad bytes, which ImageMagick writes as 0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imagefile/imagefile.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

std::string FixtureDir() { return testing_support::SourceDir() + "/tests/fixtures/images/bmp"; }

// A plain PPM (P3, maxval 255), rows top to bottom.
struct Expected {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
};

Expected ReadPpm(const std::string& path) {
  std::ifstream in(path);
  std::string magic;
  int maxval = 0;
  Expected e;
  in >> magic >> e.width >> e.height >> maxval;
  EXPECT_EQ(magic, "P3");
  EXPECT_EQ(maxval, 255);
  for (int i = 0; i < e.width * e.height; ++i) {
    Rgb c{};
    in >> c.r >> c.g >> c.b;
    e.pixels.push_back(c);
  }
  EXPECT_TRUE(in) << path;
  return e;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
  std::string kind;  // "rgb24" or "pal8"
  int width, height;
  std::string Name() const {
    return kind + "_w" + std::to_string(width) + "_h" + std::to_string(height);
  }
};

void PrintTo(const Fixture& f, std::ostream* out) { *out << f.Name(); }

std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> all;
  for (const char* kind : {"rgb24", "pal8"}) {
    for (int w = 1; w <= 9; ++w) {
      for (int h : {2, 3}) all.push_back({kind, w, h});
    }
  }
  return all;
}

class BmpFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(BmpFixtureTest, DrawsWhatImageMagickDecodes) {
  const Fixture& f = GetParam();
  const Expected expected = ReadPpm(FixtureDir() + "/" + f.Name() + ".ppm");
  ASSERT_EQ(expected.width, f.width);
  ASSERT_EQ(expected.height, f.height);

  // The rounded-up column of an odd width: the pad bytes, all 0 in these
  // files, give black in 24 bits and colour-table entry 0 in 8 bits.
  const std::vector<uint8_t> file = ReadBytes(FixtureDir() + "/" + f.Name() + ".bmp");
  ASSERT_GE(file.size(), 54u + 4);
  const int bits = file[28];
  ASSERT_EQ(bits, f.kind == "rgb24" ? 24 : 8);
  const size_t rowBytes = (static_cast<size_t>(f.width) * (bits / 8) + 3) & ~size_t{3};
  const size_t offBits = file[10] | file[11] << 8;
  ASSERT_EQ(file.size(), offBits + rowBytes * f.height);
  for (int row = 0; row < f.height; ++row) {
    for (size_t i = static_cast<size_t>(f.width) * (bits / 8); i < rowBytes; ++i) {
      ASSERT_EQ(file[offBits + row * rowBytes + i], 0) << "pad byte";
    }
  }
  const size_t table = 14 + (file[14] | file[15] << 8);
  const Rgb extra = bits == 24 ? Rgb{0, 0, 0} : Rgb{file[table + 2], file[table + 1], file[table]};

  machine::Settings settings;
  settings.dataDir = FixtureDir();
  testing_support::PowerOn(settings);
  vesa::InitDriver();
  vesa::SetMode(0x112, false);  // 24 bits: every byte is drawn as it is
  const Rgb marker{1, 2, 3};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 12; ++x) vesa::PutPixelRGB(x, y, marker.r, marker.g, marker.b);
  }

  imagefile::BmpRecord record;
  record.FileName = rt::ShortString(f.Name() + ".bmp");
  imagefile::LoadBmp(record, false);
  const int rounded = f.width + f.width % 2;
  EXPECT_EQ(imagefile::BmpWidth(record), rounded);

  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 12; ++x) {
      Rgb want = marker;
      if (y < f.height && x < f.width) want = expected.pixels[y * f.width + x];
      if (y < f.height && x == f.width && x < rounded) want = extra;
      uint8_t r = 0, g = 0, b = 0;
      vesa::GetPixelRGB(x, y, r, g, b);
      ASSERT_EQ((Rgb{r, g, b}), want) << "at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, BmpFixtureTest, ::testing::ValuesIn(AllFixtures()),
                         [](const auto& p) { return p.param.Name(); });

}  // namespace
