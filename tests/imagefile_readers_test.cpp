// The .img and BMP readers on small files made by the tests: pixel
// encodings of every depth, row order, skipZero, width rounding, colour
// tables, widening of the scan line, and the run-time errors of failed
// file operations.
#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imagefile/imagefile.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testing_support::IsRunErrorReport;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

void Put16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

// A .img file: 22-byte header, the palette for depth 8, pixel data at
// `offset` (rows bottom-up, as given).
Bytes ImgFile(uint8_t depth, uint16_t width, uint16_t height, const Bytes& pixels,
              const Bytes& palette = {}, uint16_t offset = 0) {
  Bytes bytes(22, 0);
  bytes[4] = depth;
  Put16(bytes, 5, width);
  Put16(bytes, 7, height);
  if (depth == 8) {
    Bytes table = palette;
    table.resize(768, 0);
    bytes.insert(bytes.end(), table.begin(), table.end());
  }
  if (offset == 0) offset = static_cast<uint16_t>(bytes.size());
  Put16(bytes, 18, offset);
  bytes.resize(offset, 0);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// A BMP file: 14 + 40 header bytes, the colour table (blue, green, red,
// reserved quads) and the rows as given.
Bytes BmpFile(int32_t width, int32_t height, uint16_t bits, const Bytes& table, const Bytes& rows,
              uint32_t clrUsed = 0) {
  Bytes bytes(54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 10, static_cast<uint32_t>(54 + table.size()));
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<uint32_t>(width));
  Put32(bytes, 22, static_cast<uint32_t>(height));
  Put16(bytes, 26, 1);
  Put16(bytes, 28, bits);
  Put32(bytes, 46, clrUsed);
  // Grown and filled in place: g++ 12 at -O3 misreads an insert at the end
  // of a 54-byte vector as an out-of-bounds copy.
  bytes.resize(54 + table.size() + rows.size());
  std::copy(table.begin(), table.end(), bytes.begin() + 54);
  std::copy(rows.begin(), rows.end(), bytes.begin() + 54 + static_cast<std::ptrdiff_t>(table.size()));
  Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.PowerOn();
    vesa::InitDriver();
  }

  void Write(const std::string& name, const Bytes& bytes) { dir.Write(name, bytes); }

  // Paints a marker over the top-left corner, to tell drawn from undrawn.
  void Mark(int width, int height, Rgb marker) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        vesa::PutPixelRGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), marker.r, marker.g,
                          marker.b);
      }
    }
  }

  static Rgb Pixel(int x, int y) {
    uint8_t r = 0, g = 0, b = 0;
    vesa::GetPixelRGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), r, g, b);
    return {r, g, b};
  }

  void LoadImgFile(const std::string& name, bool skipZero = false) {
    imagefile::ImgRecord record;
    record.FileName = rt::ShortString(name);
    imagefile::LoadImg(record, false, skipZero);
  }

  testing_support::TempDataDir dir{"imagefile"};
};

constexpr Rgb kMarker16 = {31, 0, 31};  // a 16-bit colour no picture below uses
constexpr Rgb kMarker24 = {1, 2, 3};

// ------------------------------------------------------------------ .img

TEST_F(ReaderTest, SixteenBitPictureIsDrawnBottomUp) {
  Bytes pixels;
  for (int stored = 0; stored < 16; ++stored) {
    for (int x = 0; x < 16; ++x) {
      const uint16_t value = static_cast<uint16_t>(stored << 11 | x << 5 | 1);
      pixels.push_back(static_cast<uint8_t>(value));
      pixels.push_back(static_cast<uint8_t>(value >> 8));
    }
  }
  const Bytes file = ImgFile(16, 16, 16, pixels);
  ASSERT_EQ(file.size(), 534u);
  Write("tile.img", file);
  vesa::SetMode(0x111, false);
  Mark(18, 18, kMarker16);
  LoadImgFile("tile.img");
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 18; ++x) {
      const Rgb expected = x < 16 && y < 16 ? Rgb{15 - y, x, 1} : kMarker16;
      ASSERT_EQ(Pixel(x, y), expected) << "at " << x << ", " << y;
    }
  }
}

struct PixelCase {
  const char* name;
  uint8_t depth;
  uint16_t mode;
  Bytes stored;  // one pixel as the file holds it
  Rgb drawn;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class ImgPixelTest : public ReaderTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(ImgPixelTest, PixelIsHandedOverAsStored) {
  const PixelCase& c = GetParam();
  const Bytes palette = {0, 0, 0, 9, 9, 9, 10, 20, 30};  // entry 2 is 10, 20, 30
  Write("pixel.img", ImgFile(c.depth, 1, 1, c.stored, palette));
  vesa::SetMode(c.mode, false);
  LoadImgFile("pixel.img");
  EXPECT_EQ(Pixel(0, 0), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ImgPixelTest,
    ::testing::Values(
        PixelCase{"Palette", 8, 0x112, {2}, {10, 20, 30}},
        // bit 15 is ignored; the 5-bit green lands in the 6-bit field
        PixelCase{"Fifteen", 15, 0x111, {0x29, 0x8E}, {3, 17, 9}},
        PixelCase{"Sixteen", 16, 0x111, {0xA7, 0xAD}, {21, 45, 7}},
        PixelCase{"TwentyFour", 24, 0x112, {10, 20, 30}, {10, 20, 30}},
        PixelCase{"ThirtyTwo", 32, 0x112, {10, 20, 30}, {10, 20, 30}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReaderTest, ThirtyTwoBitRowsHoldThreeBytesAPixel) {
  // 2 x 2 pixels: exactly 12 bytes of pixel data, nothing after them.
  Write("deep.img", ImgFile(32, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  vesa::SetMode(0x112, false);
  LoadImgFile("deep.img");
  EXPECT_EQ(Pixel(0, 1), (Rgb{1, 2, 3}));
  EXPECT_EQ(Pixel(1, 1), (Rgb{4, 5, 6}));
  EXPECT_EQ(Pixel(0, 0), (Rgb{7, 8, 9}));
  EXPECT_EQ(Pixel(1, 0), (Rgb{10, 11, 12}));
}

TEST_F(ReaderTest, DataOffsetIsHonoured) {
  Write("offset.img", ImgFile(24, 1, 1, {10, 20, 30}, {}, 100));
  vesa::SetMode(0x112, false);
  LoadImgFile("offset.img");
  EXPECT_EQ(Pixel(0, 0), (Rgb{10, 20, 30}));
}

struct SkipCase {
  const char* name;
  uint8_t depth;
  bool skipZero;
  bool zeroDrawn;
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class SkipZeroTest : public ReaderTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipZeroTest, ZeroPixelOfDepthSixteenIsSkippedOnlyWhenAsked) {
  const SkipCase& c = GetParam();
  Write("zero.img", ImgFile(c.depth, 2, 1, {0, 0, 0x21, 0x08}));  // 0, then 0821h
  vesa::SetMode(0x111, false);
  Mark(2, 1, kMarker16);
  LoadImgFile("zero.img", c.skipZero);
  EXPECT_EQ(Pixel(0, 0), (c.zeroDrawn ? Rgb{0, 0, 0} : kMarker16));
  EXPECT_NE(Pixel(1, 0), kMarker16);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipZeroTest,
                         ::testing::Values(SkipCase{"SixteenSkipped", 16, true, false},
                                           SkipCase{"SixteenDrawn", 16, false, true},
                                           SkipCase{"FifteenAlwaysDrawn", 15, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReaderTest, DepthTheReaderDoesNotDrawReadsAndDrawsNothing) {
  Write("odd.img", ImgFile(12, 4, 4, {}));  // no pixel data at all
  vesa::SetMode(0x111, false);
  Mark(5, 5, kMarker16);
  LoadImgFile("odd.img");
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) ASSERT_EQ(Pixel(x, y), kMarker16);
  }
}

TEST_F(ReaderTest, PictureWiderThanTheModeWidensTheScanLine) {
  Bytes pixels(700 * 2, 0);
  Put16(pixels, 699 * 2, 0xFFFF);
  Write("wide.img", ImgFile(16, 700, 1, pixels));
  vesa::SetMode(0x111, false);
  LoadImgFile("wide.img");
  EXPECT_GE(vesa::MaxX, 699);
  EXPECT_EQ(Pixel(699, 0), (Rgb{31, 63, 31}));
  EXPECT_EQ(Pixel(0, 1), (Rgb{0, 0, 0}));  // the row did not spill into the next line
}

TEST_F(ReaderTest, SetModeChoosesTheModeForThePicture) {
  Write("tile.img", ImgFile(16, 1, 1, {0xFF, 0xFF}));
  const uint16_t expected = vesa::FindBestMode(1, 1, 16);
  imagefile::ImgRecord record;
  record.FileName = rt::ShortString("tile.img");
  imagefile::LoadImg(record, true, false);
  EXPECT_EQ(vesa::CurrentMode, expected);
  EXPECT_EQ(Pixel(0, 0), (Rgb{31, 63, 31}));
}

TEST_F(ReaderTest, HeaderReaderFillsTheRecord) {
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
  Write("pal.img", ImgFile(8, 300, 200, {}, palette));
  imagefile::ImgRecord record;
  record.FileName = rt::ShortString("pal.img");
  imagefile::ReadImgHeader(record);
  EXPECT_EQ(imagefile::ImgDepth(record), 8);
  EXPECT_EQ(imagefile::ImgWidth(record), 300);
  EXPECT_EQ(imagefile::ImgHeight(record), 200);
  EXPECT_EQ(imagefile::ImgDataOffset(record), 790);
  EXPECT_EQ(record.Palette[255][2], static_cast<uint8_t>(767 * 7));
}

// ------------------------------------------------------------------- BMP

TEST_F(ReaderTest, BmpPixelIsStoredBlueGreenRed) {
  Write("pixel.bmp", BmpFile(1, 1, 24, {}, {10, 20, 30, 0}));
  vesa::SetMode(0x112, false);
  imagefile::BmpRecord record;
  record.FileName = rt::ShortString("pixel.bmp");
  imagefile::LoadBmp(record, false);
  EXPECT_EQ(Pixel(0, 0), (Rgb{30, 20, 10}));
}

TEST_F(ReaderTest, OddBmpWidthIsRoundedUpAndTheExtraColumnComesFromThePad) {
  // 15 pixels of 24 bits: 45 bytes and 3 pad bytes a row, two rows.
  Bytes rows;
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 15; ++x) {
      rows.insert(rows.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(row), 200});
    }
    rows.insert(rows.end(), {1, 2, 3});
  }
  Write("odd.bmp", BmpFile(15, 2, 24, {}, rows));
  vesa::SetMode(0x112, false);
  Mark(17, 3, kMarker24);
  imagefile::BmpRecord record;
  record.FileName = rt::ShortString("odd.bmp");
  imagefile::ReadBmpHeader(record);
  EXPECT_EQ(imagefile::BmpWidth(record), 16);
  imagefile::LoadBmp(record, false);
  EXPECT_EQ(imagefile::BmpWidth(record), 16);
  for (int x = 0; x < 15; ++x) {
    EXPECT_EQ(Pixel(x, 1), (Rgb{200, 0, x}));  // the first stored row is the bottom row
    EXPECT_EQ(Pixel(x, 0), (Rgb{200, 1, x}));
  }
  EXPECT_EQ(Pixel(15, 0), (Rgb{3, 2, 1}));
  EXPECT_EQ(Pixel(15, 1), (Rgb{3, 2, 1}));
  EXPECT_EQ(Pixel(16, 0), kMarker24);
  EXPECT_EQ(Pixel(0, 2), kMarker24);
}

TEST_F(ReaderTest, ExtraColumnNeverReadsTheNextRow) {
  // 5 pixels of 24 bits: 15 bytes and one pad byte a row. The rounded-up
  // sixth pixel has the pad byte as its blue and nothing else.
  Bytes rows;
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 5; ++x) rows.insert(rows.end(), {50, 60, static_cast<uint8_t>(70 + row)});
    rows.push_back(77);
  }
  Write("five.bmp", BmpFile(5, 2, 24, {}, rows));
  vesa::SetMode(0x112, false);
  imagefile::BmpRecord record;
  record.FileName = rt::ShortString("five.bmp");
  imagefile::LoadBmp(record, false);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Pixel(x, 1), (Rgb{70, 60, 50}));
    EXPECT_EQ(Pixel(x, 0), (Rgb{71, 60, 50}));
  }
  EXPECT_EQ(Pixel(5, 0), (Rgb{0, 0, 77}));
  EXPECT_EQ(Pixel(5, 1), (Rgb{0, 0, 77}));
}

Bytes ColourTable(int entries) {
  Bytes table;
  for (int i = 0; i < entries; ++i) {
    table.insert(table.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1),
                               static_cast<uint8_t>(i + 2), 0});  // blue, green, red
  }
  return table;
}

struct TableCase {
  const char* name;
  uint32_t clrUsed;
  int entries;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class ColourTableTest : public ReaderTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ColourTableTest, ClrUsedDecidesHowManyEntriesAreRead) {
  const TableCase& c = GetParam();
  Write("table.bmp", BmpFile(1, 1, 8, ColourTable(c.entries), {0, 0, 0, 0}, c.clrUsed));
  imagefile::BmpRecord record;
  for (auto& entry : record.Palette) entry[0] = entry[1] = entry[2] = 0xEE;
  record.FileName = rt::ShortString("table.bmp");
  imagefile::ReadBmpHeader(record);
  for (int i = 0; i < 256; ++i) {
    const Rgb expected = i < c.entries ? Rgb{(i + 2) & 0xFF, (i + 1) & 0xFF, i} : Rgb{0xEE, 0xEE, 0xEE};
    ASSERT_EQ((Rgb{record.Palette[i][0], record.Palette[i][1], record.Palette[i][2]}), expected)
        << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourTableTest,
                         ::testing::Values(TableCase{"ZeroMeans256", 0, 256},
                                           TableCase{"Sixteen", 16, 16},
                                           TableCase{"TwoHundredFiftySeven", 257, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReaderTest, ColourTableFollowsTheInfoHeaderSize) {
  // A 108-byte information header: the table starts at 14 + 108.
  Bytes file = BmpFile(1, 1, 8, {}, {}, 2);
  Put32(file, 14, 108);
  file.resize(14 + 108, 0);
  const Bytes table = ColourTable(2);
  file.insert(file.end(), table.begin(), table.end());
  Put32(file, 10, static_cast<uint32_t>(file.size()));
  file.insert(file.end(), {1, 0, 0, 0});
  Write("v4.bmp", file);
  vesa::SetMode(0x112, false);
  imagefile::BmpRecord record;
  record.FileName = rt::ShortString("v4.bmp");
  imagefile::LoadBmp(record, false);
  EXPECT_EQ(Pixel(0, 0), (Rgb{3, 2, 1}));
}

TEST_F(ReaderTest, FileNotStartingWithBmIsDrawnWithTheRecordsPalette) {
  Bytes file = BmpFile(2, 1, 8, ColourTable(256), {1, 1, 0, 0});
  file[0] = 'X';
  Write("notbm.bmp", file);
  vesa::SetMode(0x112, false);
  imagefile::BmpRecord record;
  for (auto& entry : record.Palette) entry[0] = 90, entry[1] = 91, entry[2] = 92;
  record.FileName = rt::ShortString("notbm.bmp");
  imagefile::LoadBmp(record, false);
  EXPECT_EQ(Pixel(0, 0), (Rgb{90, 91, 92}));
  EXPECT_EQ(Pixel(1, 0), (Rgb{90, 91, 92}));
}

// -------------------------------------------------------------- failures

struct FailureCase {
  const char* name;
  const char* file;    // what is in the folder (empty: nothing)
  Bytes contents;
  const char* opened;  // the DOS path handed to the reader
  bool bmp;
  int error;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ReaderFailureTest : public ReaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailureTest, FailedFileOperationEndsTheProgram) {
  const FailureCase& c = GetParam();
  if (*c.file != '\0') Write(c.file, c.contents);
  vesa::SetMode(0x111, false);
  std::string message;
  const int code = testing_support::RunToEnd(
      [&] {
        if (c.bmp) {
          imagefile::BmpRecord record;
          record.FileName = rt::ShortString(c.opened);
          imagefile::LoadBmp(record, false);
        } else {
          imagefile::ImgRecord record;
          record.FileName = rt::ShortString(c.opened);
          imagefile::LoadImg(record, false, false);
        }
      },
      message);
  EXPECT_EQ(code, c.error);
  EXPECT_TRUE(IsRunErrorReport(message, c.error)) << message;
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

const Bytes kTile = ImgFile(16, 16, 16, Bytes(512, 0x11));
const Bytes kPaletted = ImgFile(8, 1, 1, {0});
const Bytes kBmp8 = BmpFile(2, 2, 8, ColourTable(16), Bytes(8, 0), 16);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderFailureTest,
    ::testing::Values(
        FailureCase{"MissingImg", "", {}, "absent.img", false, 2},
        FailureCase{"MissingFolder", "", {}, "Nowhere\\absent.img", false, 3},
        FailureCase{"ImgHeaderCut", "cut.img", Cut(kTile, 21), "cut.img", false, 100},
        FailureCase{"ImgPixelsCut", "cut.img", Cut(kTile, 533), "cut.img", false, 100},
        FailureCase{"ImgPaletteCut", "cut.img", Cut(kPaletted, 22 + 767), "cut.img", false, 100},
        FailureCase{"MissingBmp", "", {}, "absent.bmp", true, 2},
        FailureCase{"BmpHeaderCut", "cut.bmp", Cut(kBmp8, 53), "cut.bmp", true, 100},
        FailureCase{"BmpTableCut", "cut.bmp", Cut(kBmp8, 54 + 63), "cut.bmp", true, 100},
        // the top row's second pixel and its pad bytes are missing
        FailureCase{"BmpPixelsCut", "cut.bmp", Cut(kBmp8, kBmp8.size() - 3), "cut.bmp", true,
                    100}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
