// The shaded textured quadrilateral, pixel for pixel in mode 111h with a
// 1560-pixel line. The texture encodes each texel's column in red and its
// row (+ 16) in green, with blue 31, so that a pixel drawn at brightness 255
// tells which texel it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/emulated/machine.h"
#include "raster/quad.h"
#include "raster/shadedtiles.h"
#include "raster/shapecache.h"
#include "support/game_screen.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using raster::ScreenOffset;
using testing_support::Pixel;
using testing_support::Scaled;

constexpr int kLineBytes = 3120;
constexpr uint16_t kBackground = 0xF800;  // never a texel, never a scaled texel
constexpr int kCheckedLines = 700;         // beyond the span table's 641 lines
constexpr int kCheckedColumns = 1560;

struct Texel {
  int u, v;
  bool operator==(const Texel&) const = default;
};

struct Sample {
  int x;
  Texel texel;
  bool operator==(const Sample&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sample& s) {
  return out << "x " << s.x << " texel (" << s.texel.u << ", " << s.texel.v << ")";
}

uint16_t TexelValue(int u, int v) { return static_cast<uint16_t>((u << 11) | ((v + 16) << 5) | 31); }

class QuadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartGameScreen();
    ASSERT_EQ(vesa::LineBytes, kLineBytes);
    ASSERT_GE(machine::VideoMemory().size(), size_t{kLineBytes} * kCheckedLines);
    texture = testing_support::TextureBlock(TexelValue);
    // Every test draws as the program's first calls would, whatever the
    // tests before it cached.
    raster::FlushCaches();
    Fill();
  }
  void TearDown() override { vesa::FreeImageBlock(texture); }

  static void Fill() { testing_support::FillLines(kBackground, kCheckedLines); }
  void Draw(int x, int y, ScreenOffset u, ScreenOffset v, ScreenOffset uv, uint8_t brightness = 255) {
    raster::DrawShadedQuad(static_cast<int16_t>(x), static_cast<int16_t>(y), u, v, uv, texture, brightness);
  }
  // The pixels of line y between columns 60 and 140, left to right, with
  // the texel each took.
  static std::vector<Sample> Line(int y) {
    std::vector<Sample> samples;
    for (int x = 60; x <= 140; ++x) {
      const uint16_t value = Pixel(x, y);
      if (value == kBackground) continue;
      EXPECT_EQ(value & 31, 31) << "not a texel at " << x << ", " << y;
      samples.push_back({x, {value >> 11, ((value >> 5) & 63) - 16}});
    }
    return samples;
  }

  vesa::ImageBlock texture;
};

const ScreenOffset kFlatU{9, 0}, kFlatV{-9, 7}, kFlatUV{1, 7};

TEST_F(QuadTest, FlatCellSpansAndSampledTexels) {
  struct Span {
    int line, first, last, row;
  };
  const Span spans[] = {{100, 100, 109, 0}, {101, 99, 108, 2}, {102, 98, 107, 4},  {103, 97, 106, 6},
                        {104, 95, 105, 9},  {105, 94, 104, 11}, {106, 93, 103, 13}, {107, 91, 102, 15}};
  Draw(100, 100, kFlatU, kFlatV, kFlatUV);
  EXPECT_TRUE(Line(99).empty());
  EXPECT_TRUE(Line(108).empty());
  for (const Span& span : spans) {
    SCOPED_TRACE(span.line);
    const std::vector<Sample> samples = Line(span.line);
    ASSERT_EQ(samples.size(), size_t(span.last - span.first + 1));
    EXPECT_EQ(samples.front().x, span.first);
    EXPECT_EQ(samples.back().x, span.last);
    for (const Sample& s : samples) EXPECT_EQ(s.texel.v, span.row) << s;
  }
  const int columns[] = {0, 2, 3, 5, 7, 8, 10, 12, 13, 15};
  const std::vector<Sample> line100 = Line(100);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(line100[i].texel.u, columns[i]) << line100[i];
}

TEST_F(QuadTest, RisingEdgeLines) {
  struct Case {
    int line;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {97, {{108, {15, 0}}, {109, {15, 0}}}},
      {98, {{105, {10, 0}}, {106, {12, 1}}, {107, {13, 1}}, {108, {15, 2}}}},
      {106, {{93, {0, 13}}, {94, {5, 15}}}},
      // Right to left from 92 to 91; both crossings hold texel (0, 15).
      {107, {{91, {0, 15}}, {92, {0, 15}}}},
  };
  Draw(100, 100, {9, -3}, {-9, 7}, {1, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Line(c.line), c.samples);
  }
  EXPECT_EQ(raster::SpanTable[107].firstX, 92);
  EXPECT_EQ(raster::SpanTable[107].secondX, 91);
  EXPECT_EQ(raster::minLine, 97);
  EXPECT_EQ(raster::maxLine, 107);
}

// Spans that run right to left sample the same texels, mirrored, as those
// that run left to right: u and v go from the first texel to the second.
TEST_F(QuadTest, RightToLeftSpansRunFromFirstToSecondTexel) {
  Draw(100, 100, kFlatU, kFlatV, kFlatUV);
  std::vector<std::vector<Sample>> leftToRight;
  for (int y = 100; y <= 107; ++y) leftToRight.push_back(Line(y));
  Fill();
  Draw(100, 100, {-9, 0}, {9, 7}, {-1, 7});
  EXPECT_GT(raster::SpanTable[100].firstX, raster::SpanTable[100].secondX);
  for (int y = 100; y <= 107; ++y) {
    SCOPED_TRACE(y);
    std::vector<Sample> mirrored;
    for (const Sample& s : Line(y)) mirrored.insert(mirrored.begin(), {200 - s.x, s.texel});
    EXPECT_EQ(mirrored, leftToRight[y - 100]);
  }
  // Line 100 runs from 100 down to 91 through the columns 0 .. 15.
  const int columns[] = {0, 2, 3, 5, 7, 8, 10, 12, 13, 15};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Pixel(100 - i, 100), TexelValue(columns[i], 0)) << i;
}

TEST_F(QuadTest, SinglePixelLineIsTheRawTexel) {
  for (int brightness : {255, 128, 0}) {
    SCOPED_TRACE(brightness);
    Fill();
    Draw(100, 100, {9, 3}, {-9, 7}, {1, 10}, static_cast<uint8_t>(brightness));
    EXPECT_EQ(raster::SpanTable[100].firstX, raster::SpanTable[100].secondX);
    EXPECT_EQ(Pixel(99, 100), kBackground);
    EXPECT_EQ(Pixel(100, 100), TexelValue(0, 0));
    EXPECT_EQ(Pixel(101, 100), kBackground);
  }
}

TEST_F(QuadTest, BrightnessScalesEverySpanPixel) {
  const ScreenOffset u{9, 3}, v{-9, 7}, uv{1, 10};
  Draw(100, 100, u, v, uv);
  std::vector<uint16_t> full;
  for (int y = 100; y <= 111; ++y) {
    for (int x = 85; x <= 115; ++x) full.push_back(Pixel(x, y));
  }
  for (int brightness : {0, 1, 128, 200, 254}) {
    SCOPED_TRACE(brightness);
    Fill();
    Draw(100, 100, u, v, uv, static_cast<uint8_t>(brightness));
    size_t i = 0;
    for (int y = 100; y <= 111; ++y) {
      for (int x = 85; x <= 115; ++x, ++i) {
        const bool single = y == 100;
        const uint16_t expected =
            full[i] == kBackground || single ? full[i] : Scaled(full[i], brightness);
        ASSERT_EQ(Pixel(x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST_F(QuadTest, HorizontalEdgeOwnsItsLine) {
  Draw(100, 100, kFlatU, kFlatV, kFlatUV);
  // Line 107: the first edge reached it at 92, the horizontal edge PV-PUV
  // took the whole entry (91 .. 101), and the last edge then replaced only
  // the second crossing (102).
  const raster::SpanEntry& bottom = raster::SpanTable[107];
  EXPECT_EQ(bottom.firstX, 91);
  EXPECT_EQ(bottom.firstU, 0);
  EXPECT_EQ(bottom.firstV, 15);
  EXPECT_EQ(bottom.secondX, 102);
  EXPECT_EQ(bottom.secondU, 15);
  EXPECT_EQ(bottom.secondV, 15);
  const raster::SpanEntry& top = raster::SpanTable[100];
  EXPECT_EQ(top.firstX, 100);
  EXPECT_EQ(top.secondX, 109);
  EXPECT_EQ(top.secondU, 15);
  EXPECT_EQ(top.secondV, 0);
  // Untouched lines are reset for every quadrilateral.
  EXPECT_EQ(raster::SpanTable[99].firstX, raster::EmptyX);
  EXPECT_EQ(raster::SpanTable[108].secondX, raster::EmptyX);
}

// A texture whose texels change between two calls, in the same block and
// at the same brightness, is drawn with its new texels; so is a new block
// that the allocator places where a freed one was (outside a texture
// generation).
TEST_F(QuadTest, ChangedTexelsAreDrawnAnew) {
  const auto line = [] {
    std::vector<uint16_t> pixels;
    for (int x = 60; x <= 140; ++x) pixels.push_back(Pixel(x, 103));
    return pixels;
  };
  // Drawn first inside a texture generation: once it has ended, the
  // blocks are compared again.
  raster::BeginSameTextures();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  raster::EndSameTextures();
  const std::vector<uint16_t> before = line();
  std::memcpy(texture.data + 8 + 32 * 7 + 2 * 5, "\x1f\x00", 2);  // texel (5, 7): blue 31 only
  for (int i = 0; i < 256; ++i) texture.data[8 + 2 * i] ^= 0x20;   // green + 1 in every texel
  Fill();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  const std::vector<uint16_t> after = line();
  EXPECT_NE(after, before);
  // The same picture as a texture made with these texels in the first place.
  std::vector<uint8_t> changed(texture.data, texture.data + texture.size);
  vesa::FreeImageBlock(texture);
  texture = testing_support::TextureBlock(TexelValue);
  std::memcpy(texture.data, changed.data(), changed.size());
  Fill();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  EXPECT_EQ(line(), after);
  for (int i = 0; i < 256; ++i) texture.data[8 + 2 * i] ^= 0x20;
  Fill();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  EXPECT_NE(line(), after);
}

// Each call finds an empty table, whatever the calls before it filled: a
// tall quadrilateral, then a small one, leave only the small one's lines,
// with the same entries as when it is drawn first; a quadrilateral wholly
// above the table leaves it empty.
TEST_F(QuadTest, EveryCallStartsFromAnEmptyTable) {
  const auto snapshot = [] {
    std::vector<raster::SpanEntry> entries(raster::SpanTable, raster::SpanTable + raster::kSpanLines);
    std::vector<uint8_t> crossings(raster::SpanCrossings, raster::SpanCrossings + raster::kSpanLines);
    return std::make_pair(entries, crossings);
  };
  const auto filled = [](const raster::SpanEntry& e) { return e.firstX != raster::EmptyX || e.secondX != raster::EmptyX; };
  Draw(100, 100, kFlatU, kFlatV, kFlatUV);
  const auto alone = snapshot();
  Draw(300, 20, ScreenOffset{40, 300}, ScreenOffset{-30, 400}, ScreenOffset{12, 610});
  Draw(100, 100, kFlatU, kFlatV, kFlatUV);
  const auto after = snapshot();
  for (int y = 0; y < raster::kSpanLines; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(after.second[y], alone.second[y]);
    EXPECT_EQ(filled(after.first[y]), y >= 100 && y <= 107);
    if (y >= 100 && y <= 107) {
      EXPECT_EQ(after.first[y].firstX, alone.first[y].firstX);
      EXPECT_EQ(after.first[y].secondX, alone.first[y].secondX);
      EXPECT_EQ(after.first[y].firstU, alone.first[y].firstU);
      EXPECT_EQ(after.first[y].secondV, alone.first[y].secondV);
    }
  }
  Draw(300, -100, kFlatU, kFlatV, kFlatUV);
  for (int y = 0; y < raster::kSpanLines; ++y) {
    ASSERT_FALSE(filled(raster::SpanTable[y])) << y;
    ASSERT_EQ(raster::SpanCrossings[y], 0) << y;
  }
}

// A shape met before is not walked again: wherever it lies on the table's
// lines it fills the same lines (x moved with its first corner) and paints
// the same texels. Each shape is drawn first (walked, the caches flushed)
// and then at two other places, one of them right after another shape, one
// at the table's last line.
TEST_F(QuadTest, AShapeDrawnAgainFillsTheTableAsItsWalksDid) {
  struct Shape {
    ScreenOffset u, v, uv;
  };
  const Shape shapes[] = {
      {{11, -3}, {-7, 9}, {3, 5}},     // a slanted cell, both u edges rising
      {{13, 2}, {-5, 11}, {9, 14}},    // steep v edges
      {{17, 0}, {0, 3}, {17, 3}},      // horizontal u edges owning their lines
      {{-12, 5}, {6, 12}, {-7, 16}},   // drawn right to left
      {{30, 4}, {-20, 25}, {11, 28}},  // a large one
  };
  struct Line {
    int y;
    uint8_t crossings;
    int firstX, secondX;
    int16_t firstU, firstV, secondU, secondV;
    bool operator==(const Line&) const = default;
  };
  // The table's filled lines relative to the first corner, and the pixels
  // of the lines relative to it too.
  const auto relative = [](int x0, int y0) {
    std::vector<Line> lines;
    for (int y = raster::minLine; y <= raster::maxLine; ++y) {
      const raster::SpanEntry& e = raster::SpanTable[y];
      const uint8_t c = raster::SpanCrossings[y];
      Line line{y - y0, c, c >= 1 ? int16_t(e.firstX) - x0 : 0, c == 2 ? int16_t(e.secondX) - x0 : 0,
                c >= 1 ? e.firstU : int16_t(0), c >= 1 ? e.firstV : int16_t(0), c == 2 ? e.secondU : int16_t(0),
                c == 2 ? e.secondV : int16_t(0)};
      lines.push_back(line);
    }
    return lines;
  };
  const auto pixels = [](int x0, int y0) {
    std::vector<uint16_t> block;
    for (int y = y0 - 40; y <= y0 + 40; ++y) {
      for (int x = x0 - 40; x <= x0 + 40; ++x) block.push_back(Pixel(x, y));
    }
    return block;
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << "u " << shape.u.dx << "," << shape.u.dy);
    raster::FlushCaches();
    Fill();
    Draw(200, 200, shape.u, shape.v, shape.uv);
    EXPECT_EQ(raster::CachedShapes(), 1u) << "the first drawing caches the shape";
    const std::vector<Line> walked = relative(200, 200);
    const std::vector<uint16_t> painted = pixels(200, 200);
    ASSERT_FALSE(walked.empty());
    struct Place {
      int x, y;
    };
    const int lastFirstY = 640 - std::max({0, int(shape.u.dy), int(shape.v.dy), int(shape.uv.dy)});
    for (const Place place : {Place{700, 90}, Place{1100, lastFirstY}}) {
      Fill();
      Draw(400, 300, ScreenOffset{40, 300}, ScreenOffset{-30, 200}, ScreenOffset{12, 330});  // another shape first
      Fill();
      Draw(place.x, place.y, shape.u, shape.v, shape.uv);
      EXPECT_EQ(relative(place.x, place.y), walked) << place.x << ", " << place.y;
      EXPECT_EQ(pixels(place.x, place.y), painted) << place.x << ", " << place.y;
    }
  }
}

// In a texture generation a cached shape's spans on a 16 x 16 tile are
// painted from their texel indices, made once: the same pixels
// through the same window calls as the texel arithmetic, also where a span
// starts left of column 0 or crosses a bank's end.
TEST_F(QuadTest, CachedTexelIndicesPaintWhatTheArithmeticPaints) {
  struct Shape {
    ScreenOffset u, v, uv;
  };
  const Shape shapes[] = {
      {{12, -4}, {-8, 10}, {4, 6}},
      {{-14, 3}, {5, 13}, {-9, 15}},  // right to left
      {{19, 1}, {-6, 17}, {13, 18}},
  };
  struct Place {
    const char* name;
    int x, y;
  };
  const Place places[] = {
      {"inside", 500, 300}, {"left of column 0", 4, 300}, {"across a bank's end", 12, 14}, {"at the last line", 900, 620},
  };
  const auto draw = [&](const Shape& shape, const Place& place, bool inGeneration, uint64_t& moves) {
    Fill();
    vesa::SelectBank(0);  // every drawing starts from the same bank
    if (inGeneration) raster::BeginSameTextures();
    const uint64_t before = machine::WindowMoves();
    Draw(place.x, place.y, shape.u, shape.v, shape.uv, 200);
    moves = machine::WindowMoves() - before;
    if (inGeneration) raster::EndSameTextures();
    std::vector<uint16_t> block;
    for (int y = std::max(0, place.y - 30); y <= place.y + 30; ++y) {
      for (int x = std::max(0, place.x - 30); x <= place.x + 30; ++x) block.push_back(Pixel(x, y));
    }
    return block;
  };
  for (const Shape& shape : shapes) {
    for (const Place& place : places) {
      SCOPED_TRACE(testing::Message() << "u " << shape.u.dx << "," << shape.u.dy << " " << place.name);
      uint64_t arithmeticMoves = 0, placedMoves = 0, againMoves = 0;
      raster::FlushCaches();  // walked and shaded afresh, outside a generation: no texel indices
      const std::vector<uint16_t> arithmetic = draw(shape, place, false, arithmeticMoves);
      EXPECT_EQ(draw(shape, place, true, placedMoves), arithmetic);
      EXPECT_EQ(draw(shape, place, true, againMoves), arithmetic);
      EXPECT_EQ(placedMoves, arithmeticMoves);
      EXPECT_EQ(againMoves, arithmeticMoves);
    }
  }
}

// A shape cached with its texel indices is found again by its corners'
// offsets wherever it lies; where its lines would leave the span table
// or its x would wrap at the 16-bit ends, it is walked and clipped
// instead, as a first drawing there is.
TEST_F(QuadTest, ACachedShapeLeavingTheTableOrWrappingIsWalked) {
  const ScreenOffset u{12, -4}, v{-8, 10}, uv{4, 6};
  struct Place {
    const char* name;
    int x, y;
  };
  const Place places[] = {
      {"below the last line", 500, 636}, {"above line 0", 500, 2}, {"x wrapping", 32760, 300},
      {"x wrapping leftwards", -32763, 300},
  };
  const auto memory = [] {
    const std::span<uint8_t> bytes = machine::VideoMemory();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  // The window's moves too: a line off the table lies off the video
  // memory, and only the bank it would select tells it was painted.
  const auto draw = [&](const Place& place) {
    Fill();
    vesa::SelectBank(0);
    const uint64_t before = machine::WindowMoves();
    Draw(place.x, place.y, u, v, uv, 200);
    return machine::WindowMoves() - before;
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    raster::FlushCaches();
    const uint64_t walkedMoves = draw(place);  // walked outside a generation
    const std::vector<uint8_t> walked = memory();
    raster::FlushCaches();
    raster::BeginSameTextures();
    Draw(500, 300, u, v, uv, 200);  // cached, and its texel indices made
    const uint64_t moves = draw(place);
    raster::EndSameTextures();
    EXPECT_TRUE(memory() == walked);
    EXPECT_EQ(moves, walkedMoves);
  }
}

// A flush drops what the caches hold: the shape is walked and cached
// again, the tile shaded again, and the picture is the same.
TEST_F(QuadTest, FlushCachesDropsTheShapesAndTheShadedTiles) {
  if (!raster::kShadedTilesCached) GTEST_SKIP() << "this build keeps no caches";
  const auto picture = [] {
    std::vector<uint16_t> pixels;
    for (int y = 100; y <= 107; ++y) {
      for (int x = 90; x <= 110; ++x) pixels.push_back(Pixel(x, y));
    }
    return pixels;
  };
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  const std::vector<uint16_t> first = picture();
  EXPECT_EQ(raster::CachedShapes(), 1u);
  const uint32_t fills = raster::ShadedTileFills();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  EXPECT_EQ(raster::ShadedTileFills(), fills) << "the unchanged tile was shaded again without a flush";
  raster::FlushCaches();
  EXPECT_EQ(raster::CachedShapes(), 0u);
  Fill();
  Draw(100, 100, kFlatU, kFlatV, kFlatUV, 200);
  EXPECT_EQ(raster::ShadedTileFills(), fills + 1);
  EXPECT_EQ(raster::CachedShapes(), 1u);
  EXPECT_EQ(picture(), first);
}

// More tiles and brightnesses in one texture generation than the cache
// has slots: slots are refilled while the generation lasts, and every
// drawing still shows its own tile's texels scaled by its own brightness
// (nothing found earlier in the generation leads to a refilled slot).
TEST_F(QuadTest, RefilledTileSlotsAreNotFoundAgain) {
  constexpr int kTiles = 30, kBrightnesses = 10;  // 300 tiles, more than the 256 slots of a 64-bit host
  std::vector<vesa::ImageBlock> tiles;
  for (int t = 0; t < kTiles; ++t) {
    tiles.push_back(testing_support::TextureBlock(
        [t](int u, int v) { return static_cast<uint16_t>((TexelValue(u, v) & ~31) | (t + 1)); }));
  }
  // Each tile at brightness 255 (every component scales to itself), drawn
  // outside a generation: the picture Scaled() turns into the expected one.
  std::vector<std::vector<uint16_t>> full;
  const auto picture = [] {
    std::vector<uint16_t> pixels;
    for (int y = 100; y <= 107; ++y) {
      for (int x = 90; x <= 110; ++x) pixels.push_back(Pixel(x, y));
    }
    return pixels;
  };
  for (const vesa::ImageBlock& tile : tiles) {
    raster::DrawShadedQuad(100, 100, kFlatU, kFlatV, kFlatUV, tile, 255);
    full.push_back(picture());
  }
  raster::BeginSameTextures();
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < kBrightnesses; ++b) {
      for (int t = 0; t < kTiles; ++t) {
        const int brightness = 40 + 20 * b;
        raster::DrawShadedQuad(100, 100, kFlatU, kFlatV, kFlatUV, tiles[t], static_cast<uint8_t>(brightness));
        const std::vector<uint16_t> drawn = picture();
        for (size_t i = 0; i < drawn.size(); ++i) {
          const uint16_t expected = full[t][i] == kBackground ? kBackground : Scaled(full[t][i], brightness);
          ASSERT_EQ(drawn[i], expected) << "round " << round << " tile " << t << " brightness " << brightness
                                        << " pixel " << i;
        }
      }
    }
  }
  raster::EndSameTextures();
  for (vesa::ImageBlock& tile : tiles) vesa::FreeImageBlock(tile);
}

// A quadrilateral reaching above line 0, below line 640 or left of column 0
// paints exactly the pixels it would paint unclipped that lie on lines
// 0..640 and columns from 0 on, and nothing else.
TEST_F(QuadTest, ClippedQuadrilateralPaintsTheVisiblePartOnly) {
  const ScreenOffset u{40, -10}, v{-30, 25}, uv{12, 18};
  constexpr int kRefX = 300, kRefY = 300;
  Draw(kRefX, kRefY, u, v, uv);
  std::vector<uint16_t> reference(size_t{kCheckedColumns} * kCheckedLines);
  for (int y = 0; y < kCheckedLines; ++y) {
    for (int x = 0; x < kCheckedColumns; ++x) reference[size_t{kCheckedColumns} * y + x] = Pixel(x, y);
  }
  struct Case {
    const char* name;
    int x, y;
  };
  const Case cases[] = {
      {"above line 0", 300, 4},    {"below line 640", 300, 630}, {"left of column 0", 10, 300},
      {"top left", 5, 2},          {"wholly above", 300, -100},  {"wholly left", -200, 300},
      {"far off", -20000, -20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill();
    Draw(c.x, c.y, u, v, uv);
    EXPECT_LE(raster::maxLine, 640);
    int painted = 0;
    for (int y = 0; y < kCheckedLines; ++y) {
      for (int x = 0; x < kCheckedColumns; ++x) {
        const int rx = x - c.x + kRefX, ry = y - c.y + kRefY;
        uint16_t expected = kBackground;
        if (y <= 640 && rx >= 0 && rx < kCheckedColumns && ry >= 0 && ry < kCheckedLines) {
          expected = reference[size_t{kCheckedColumns} * ry + rx];
        }
        if (expected != kBackground) ++painted;
        ASSERT_EQ(Pixel(x, y), expected) << x << ", " << y;
      }
    }
    if (c.x >= 0 && c.y > -50) {
      EXPECT_GT(painted, 0);
    }
  }
}

}  // namespace
