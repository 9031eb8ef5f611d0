// DrawTerrain(0, 0, 119, 70) through the banked driver against a reference
// that paints the identical pixels straight into a linear 16-bit buffer:
// the same culling and tile rules, the same edge walks and span table, the
// same texel rounding and brightness scaling, but no driver calls, no bank
// logic and no address arithmetic beyond y * 1560 + x.
//
// The harness first draws both once and compares every pixel of the
// 1560-pixel rows 0..640 (the lines the span table can reach); a difference
// fails the benchmark. The terrain drawing is idempotent (every pixel ends
// with the last value written to it), so the iterations draw over the
// previous picture.
#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "game/imageset.h"
#include "game/render.h"
#include "game/terrain.h"
#include "platform/emulated/machine.h"
#include "raster/quad.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"

namespace {

constexpr int kWidth = 1560;
constexpr int kLines = 641;  // span table lines 0..640
constexpr int kMaxX = kWidth - 1;
constexpr int kMaxY = 600;

// ------------------------------------------------------------- reference

// Round to nearest, halves to even, as std::nearbyint in the default
// rounding mode, without its library call: the same rounding the
// rasterizer uses, so that the two differ only in how pixels are written.
inline int Round(double value) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  return static_cast<int>((value + kShift) - kShift);
}

struct Reference {
  std::vector<uint16_t> screen = std::vector<uint16_t>(size_t{kWidth} * kLines, 0);
  uint64_t pixels = 0;  // pixel writes of one drawing
  uint8_t scale[256][64];

  struct Span {
    int crossings;
    int firstX, secondX;
    int firstU, firstV, secondU, secondV;
  } spans[kLines];
  int minLine = 0, maxLine = 0;

  Reference() {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 64; ++c) scale[b][c] = static_cast<uint8_t>(std::nearbyint(b * c / 255.0));
    }
  }

  void Put(int x, int y, uint16_t value) {
    ++pixels;
    const size_t at = size_t(y) * kWidth + size_t(x);
    if (at < screen.size()) screen[at] = value;
  }

  static uint16_t Texel(const vesa::ImageBlock& block, int u, int v) {
    const int width = block.data[0] | (block.data[1] << 8);
    const uint32_t at = 8u + 2u * uint32_t(u + v * width);
    if (at + 2 > block.size) return 0;
    return uint16_t(block.data[at] | (block.data[at + 1] << 8));
  }

  void Record(int y, int x, int u, int v) {
    if (y < 0 || y >= kLines) return;
    Span& s = spans[y];
    if (s.crossings == 0) {
      s.firstX = x, s.firstU = u, s.firstV = v;
      s.crossings = 1;
    } else {
      s.secondX = x, s.secondU = u, s.secondV = v;
      s.crossings = 2;
    }
  }

  void Edge(int xa, int ya, int ua, int va, int xb, int yb, int ub, int vb) {
    const int low = std::min(ya, yb), high = std::max(ya, yb);
    minLine = std::min(minLine, std::clamp(low, 0, kLines - 1));
    maxLine = std::max(maxLine, std::clamp(high, 0, kLines - 1));
    if (ya == yb) {
      if (ya >= 0 && ya < kLines) spans[ya] = {2, xa, xb, ua, va, ub, vb};
      return;
    }
    const int sy = ya < yb ? 1 : -1;
    const int sx = (xb > xa) - (xb < xa);
    const int adx = std::abs(xb - xa), ady = std::abs(yb - ya);
    int error = 0, x = xa;
    for (int y = ya;; y += sy) {
      const double t = static_cast<double>(y - ya) / (yb - ya);
      Record(y, x, Round(ua + t * (ub - ua)), Round(va + t * (vb - va)));
      if (y == yb) break;
      error += adx;
      while (error > ady) error -= ady, x += sx;
    }
  }

  void Quad(int x0, int y0, raster::ScreenOffset uo, raster::ScreenOffset vo, raster::ScreenOffset uvo,
            const vesa::ImageBlock& texture, uint8_t brightness) {
    for (Span& s : spans) s.crossings = 0;
    minLine = kLines - 1;
    maxLine = 0;
    const int lastU = (texture.data[0] | (texture.data[1] << 8)) - 1;
    const int lastV = (texture.data[2] | (texture.data[3] << 8)) - 1;
    const int xu = int16_t(x0 + uo.dx), yu = int16_t(y0 + uo.dy);
    const int xv = int16_t(x0 + vo.dx), yv = int16_t(y0 + vo.dy);
    const int xuv = int16_t(x0 + uvo.dx), yuv = int16_t(y0 + uvo.dy);
    Edge(x0, y0, 0, 0, xv, yv, 0, lastV);
    Edge(xv, yv, 0, lastV, xuv, yuv, lastU, lastV);
    Edge(x0, y0, 0, 0, xu, yu, lastU, 0);
    Edge(xu, yu, lastU, 0, xuv, yuv, lastU, lastV);
    const uint8_t* row = scale[brightness];
    for (int y = minLine; y <= maxLine; ++y) {
      const Span& s = spans[y];
      if (s.crossings == 0) continue;
      const int first = int16_t(s.firstX), second = int16_t(s.secondX);
      if (s.crossings == 1 || first == second) {
        if (first >= 0) Put(first, y, Texel(texture, uint16_t(s.firstU), uint16_t(s.firstV)));
        continue;
      }
      const int step = second > first ? 1 : -1;
      // u and v run from the first texel to the second whichever way the
      // span runs, so its last pixel takes the second texel.
      const int n = std::abs(second - first);
      const double du = static_cast<double>(s.secondU - s.firstU) / n;
      const double dv = static_cast<double>(s.secondV - s.firstV) / n;
      double u = s.firstU, v = s.firstV;
      for (int x = first; x != second + step; x += step) {
        if (x >= 0) {
          const uint16_t t = Texel(texture, uint16_t(Round(u)), uint16_t(Round(v)));
          Put(x, y, uint16_t((row[t >> 11] << 11) | (row[(t >> 5) & 63] << 5) | row[t & 31]));
        }
        u += du;
        v += dv;
      }
    }
  }

  // A 16 x 16 block with key 0 at (x, y), cut at column kMaxX as the
  // driver cuts it, in 16-bit screen arithmetic.
  void Transparent(uint16_t x, uint16_t y, const vesa::ImageBlock& block) {
    const int width = block.data[0] | (block.data[1] << 8);
    const int height = block.data[2] | (block.data[3] << 8);
    int visible = width;
    if (int(x) + width - 1 > kMaxX) visible = uint16_t(kMaxX - x + 1);
    uint32_t start = (uint32_t(uint16_t(x * 2)) + uint32_t(y) * kWidth * 2) / 2;
    for (int row = 0; row < height; ++row, start += kWidth) {
      for (int i = 0; i < visible; ++i) {
        const uint16_t t = Texel(block, i, row);
        if (t == 0) continue;
        ++pixels;
        if (start + i < screen.size()) screen[start + i] = t;
      }
    }
  }

  void Cell(int x, int y) {
    using namespace game;
    const int h0 = CellHeight(x, y), h1 = CellHeight(x + 1, y);
    const int h2 = CellHeight(x, y + 1), h3 = CellHeight(x + 1, y + 1);
    const int row = 7 * y + 70, nextRow = 7 * (y + 1) + 70;
    if (row - h0 <= 0 || row - h1 <= 0 || nextRow - h2 <= 0 || nextRow - h3 <= 0) return;
    const uint8_t tile = CellTile(x, y);
    if ((tile == Sea ? row : row - h3) >= kMaxY) return;
    const int sx = 10 * x - 8 * y + 560;
    if (sx <= 0 || 10 * (x + 1) - 8 * y + 560 >= kMaxX) return;
    int slope = h2 + h1 - 2 * h0;
    int sy = row - h0;
    raster::ScreenOffset uo{9, int16_t(h0 - h1)}, vo{-9, int16_t(7 + h0 - h2)}, uvo{1, int16_t(7 + h0 - h3)};
    const vesa::ImageBlock* texture = &TileImages[tile];
    if (tile == Sea) {
      slope = static_cast<int>(std::nearbyint(-h0 / 10.0));
      sy = row;
      uo.dy = 0, vo.dy = 7, uvo.dy = 7;
    } else if (tile == Ice) {
      slope = -10;
    } else if (tile == Tree) {
      texture = &TileImages[Grass];
    }
    const int brightness = std::clamp(128 - 10 * slope, 0, 255);
    if (vo.dy >= 0 && uvo.dy >= 0) Quad(sx, sy, uo, vo, uvo, *texture, uint8_t(brightness));
    if (tile == Tree) {
      Quad(sx, sy, uo, vo, uvo, TileImages[Grass], uint8_t(std::max(brightness - 50, 0)));
      Transparent(uint16_t(sx + vo.dx), uint16_t(sy + vo.dy - 16), TileImages[Tree]);
    }
  }

  void DrawTerrain() {
    pixels = 0;
    for (int y = 0; y <= 70; ++y) {
      for (int x = 0; x <= 119; ++x) Cell(x, y);
    }
  }
};

// --------------------------------------------------------- fast reference

// The same pixels, written to be fast: an independent rasterizer that
// knows the terrain's textures are 16 x 16 blocks and draws into a linear
// buffer. Texels are decoded once into plain words and scaled once per
// tile and brightness (pre-shaded textures; or, for the second instance,
// as they are drawn through pre-shifted tables of the three components),
// texel coordinates are rounded with
// one cvtsd2si (the current rounding mode: to nearest, halves to even),
// each edge evaluates only the texture coordinate that changes along it,
// in integers (the exact quotient to nearest; the doubles only for a half),
// each line's crossings live in flat arrays of which only the lines of the
// last quadrilateral are emptied, and a span is stored through a row
// pointer, its bounds checked once. What it must keep to paint the same
// pixels it keeps: the edge walk's x steps and the crossing rule, the
// division per span, and the texel coordinates summed in doubles pixel by
// pixel.
struct FastReference {
  static constexpr int kSide = 16;
  std::vector<uint16_t> screen = std::vector<uint16_t>(size_t{kWidth} * kLines, 0);
  uint16_t texels[game::kTileTypes][kSide * kSide] = {};
  uint16_t treeTexels[kSide * kSide] = {};
  uint16_t red[256][32], green[256][64], blue[256][32];
  uint8_t crossings[kLines] = {};
  int16_t firstX[kLines], secondX[kLines];
  int8_t firstU[kLines], firstV[kLines], secondU[kLines], secondV[kLines];
  int usedLow = 0, usedHigh = kLines - 1;

  static int RoundHalfEven(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<int>(std::nearbyint(value));
#endif
  }

  // False when a tile is not a whole 16 x 16 block.
  bool Load() {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 64; ++c) {
        const auto scaled = static_cast<uint16_t>(std::nearbyint(b * c / 255.0));
        if (c < 32) red[b][c] = uint16_t(scaled << 11), blue[b][c] = scaled;
        green[b][c] = uint16_t(scaled << 5);
      }
    }
    auto decode = [](const vesa::ImageBlock& block, uint16_t* to) {
      if (block.size < 8 + 2 * kSide * kSide || vesa::BlockWidth(block) != kSide ||
          vesa::BlockHeight(block) != kSide) {
        return false;
      }
      for (int i = 0; i < kSide * kSide; ++i) to[i] = uint16_t(block.data[8 + 2 * i] | (block.data[9 + 2 * i] << 8));
      return true;
    };
    for (int t = 0; t < game::kTileTypes; ++t) {
      if (!decode(game::TileImages[t], texels[t])) return false;
    }
    return true;
  }

  // With preShaded, every tile's texels scaled by every brightness, each
  // pair made the first time it is drawn; else each texel is scaled as it
  // is drawn, through the three pre-shifted tables.
  bool preShaded = true;
  std::vector<uint16_t> shadedTiles = std::vector<uint16_t>(size_t{game::kTileTypes} * 256 * kSide * kSide);
  std::vector<bool> shadedMade = std::vector<bool>(size_t{game::kTileTypes} * 256, false);

  const uint16_t* Shaded(const uint16_t* texture, uint8_t brightness) {
    const size_t tile = size_t(texture - texels[0]) / (kSide * kSide);
    const size_t pair = tile * 256 + brightness;
    uint16_t* to = shadedTiles.data() + pair * kSide * kSide;
    if (!shadedMade[pair]) {
      for (int i = 0; i < kSide * kSide; ++i) {
        const unsigned t = texture[i];
        to[i] = uint16_t(red[brightness][t >> 11] | green[brightness][(t >> 5) & 63] | blue[brightness][t & 31]);
      }
      shadedMade[pair] = true;
    }
    return to;
  }

  void Cross(int y, int x, int u, int v) {
    if (unsigned(y) >= unsigned(kLines)) return;
    if (crossings[y] == 0) {
      firstX[y] = int16_t(x), firstU[y] = int8_t(u), firstV[y] = int8_t(v), crossings[y] = 1;
    } else {
      secondX[y] = int16_t(x), secondU[y] = int8_t(u), secondV[y] = int8_t(v), crossings[y] = 2;
    }
  }

  // Edge from (xa, ya) to (xb, yb); along it u (alongU) or v runs from
  // `from` to `to` (>= from), the other one stays `fixed`.
  void Edge(int xa, int ya, int xb, int yb, bool alongU, int from, int to, int fixed, int& low, int& high) {
    low = std::min(low, std::clamp(std::min(ya, yb), 0, kLines - 1));
    high = std::max(high, std::clamp(std::max(ya, yb), 0, kLines - 1));
    if (ya == yb) {
      if (unsigned(ya) < unsigned(kLines)) {
        firstX[ya] = int16_t(xa), secondX[ya] = int16_t(xb);
        firstU[ya] = int8_t(alongU ? from : fixed), firstV[ya] = int8_t(alongU ? fixed : from);
        secondU[ya] = int8_t(alongU ? to : fixed), secondV[ya] = int8_t(alongU ? fixed : to);
        crossings[ya] = 2;
      }
      return;
    }
    const int dy = yb - ya, sy = dy > 0 ? 1 : -1, lines = std::abs(dy);
    const int sx = (xb > xa) - (xb < xa), adx = std::abs(xb - xa);
    // k * (to - from) / lines as whole + rest / lines, from 0 <= to - from
    // on; only an exact half takes the division in doubles.
    const int span = to - from, wholeStep = span / lines, restStep = span % lines;
    int whole = 0, rest = 0;
    int error = 0, x = xa;
    for (int k = 0; k <= lines; ++k, whole += wholeStep, rest += restStep) {
      if (rest >= lines) rest -= lines, ++whole;
      const int y = ya + k * sy;
      const int c = 2 * rest != lines ? from + whole + (2 * rest > lines)
                                      : RoundHalfEven(from + static_cast<double>(k * sy) / dy * span);
      if (alongU) {
        Cross(y, x, c, fixed);
      } else {
        Cross(y, x, fixed, c);
      }
      error += adx;
      while (error > lines) error -= lines, x += sx;
    }
  }

  void Quad(int x0, int y0, int xu, int yu, int xv, int yv, int xuv, int yuv, const uint16_t* texture,
            uint8_t brightness) {
    std::memset(crossings + usedLow, 0, size_t(usedHigh - usedLow + 1));
    int low = kLines - 1, high = 0;
    constexpr int kLast = kSide - 1;
    Edge(x0, y0, xv, yv, false, 0, kLast, 0, low, high);
    Edge(xv, yv, xuv, yuv, true, 0, kLast, kLast, low, high);
    Edge(x0, y0, xu, yu, true, 0, kLast, 0, low, high);
    Edge(xu, yu, xuv, yuv, false, 0, kLast, kLast, low, high);
    usedLow = low, usedHigh = high;
    const uint16_t* shaded = preShaded ? Shaded(texture, brightness) : nullptr;
    const uint16_t* r = red[brightness];
    const uint16_t* g = green[brightness];
    const uint16_t* b = blue[brightness];
    for (int y = low; y <= high; ++y) {
      if (crossings[y] == 0) continue;
      const int first = firstX[y], second = secondX[y];
      uint16_t* row = screen.data() + size_t(y) * kWidth;
      if (crossings[y] == 1 || first == second) {
        if (first >= 0 && first < kWidth) row[first] = texture[firstV[y] * kSide + firstU[y]];
        continue;
      }
      const int step = second > first ? 1 : -1, n = std::abs(second - first);
      const double du = double(secondU[y] - firstU[y]) / n, dv = double(secondV[y] - firstV[y]) / n;
      double u = firstU[y], v = firstV[y];
      int x = first, count = n + 1;
      if (step > 0 && x < 0) {
        const int hidden = std::min(-x, count);
        for (int k = 0; k < hidden; ++k) u += du, v += dv;
        x += hidden, count -= hidden;
      } else if (step < 0) {
        count = std::clamp(first + 1, 0, count);
      }
      if (count <= 0) continue;
      if (std::max(x, x + (count - 1) * step) >= kWidth) continue;  // not on the terrain's screen
      uint16_t* to = row + x;
      if (shaded != nullptr) {
        for (int k = 0; k < count; ++k, to += step) {
          *to = shaded[RoundHalfEven(v) * kSide + RoundHalfEven(u)];
          u += du, v += dv;
        }
        continue;
      }
      for (int k = 0; k < count; ++k, to += step) {
        const unsigned t = texture[RoundHalfEven(v) * kSide + RoundHalfEven(u)];
        *to = uint16_t(r[t >> 11] | g[(t >> 5) & 63] | b[t & 31]);
        u += du, v += dv;
      }
    }
  }

  // The tree's block with key 0, cut at column kMaxX; rows off the
  // compared lines are left out.
  void StandTree(int x, int y) {
    const int visible = std::min(kSide, kMaxX - x + 1);
    for (int row = 0; row < kSide; ++row) {
      if (unsigned(y + row) >= unsigned(kLines)) continue;
      uint16_t* to = screen.data() + size_t(y + row) * kWidth + x;
      for (int i = 0; i < visible; ++i) {
        if (const uint16_t t = texels[game::Tree][row * kSide + i]; t != 0) to[i] = t;
      }
    }
  }

  void DrawTerrain() {
    using namespace game;
    const TerrainMap& map = *terrain;
    for (int y = 0; y <= 70; ++y) {
      const int row = 7 * y + 70;
      for (int x = 0; x <= 119; ++x) {
        const int h0 = map[x][y].height, h1 = map[x + 1][y].height;
        const int h2 = map[x][y + 1].height, h3 = map[x + 1][y + 1].height;
        if (row <= h0 || row <= h1 || row + 7 <= h2 || row + 7 <= h3) continue;
        const uint8_t tile = map[x][y].tile;
        if ((tile == Sea ? row : row - h3) >= kMaxY) continue;
        const int sx = 10 * x - 8 * y + 560;
        if (sx <= 0 || sx + 10 >= kMaxX) continue;
        int slope = h2 + h1 - 2 * h0, sy = row - h0;
        int du = h0 - h1, dv = 7 + h0 - h2, duv = 7 + h0 - h3;
        if (tile == Sea) {
          slope = static_cast<int>(std::nearbyint(-h0 / 10.0));
          sy = row, du = 0, dv = 7, duv = 7;
        } else if (tile == Ice) {
          slope = -10;
        }
        const auto brightness = uint8_t(std::clamp(128 - 10 * slope, 0, 255));
        const uint16_t* texture = texels[tile == Tree ? int{Grass} : int{tile}];
        if (dv >= 0 && duv >= 0) {
          Quad(sx, sy, sx + 9, sy + du, sx - 9, sy + dv, sx + 1, sy + duv, texture, brightness);
        }
        if (tile == Tree) {
          Quad(sx, sy, sx + 9, sy + du, sx - 9, sy + dv, sx + 1, sy + duv, texels[Grass],
               uint8_t(std::max(brightness - 50, 0)));
          StandTree(sx - 9, sy + dv - 16);
        }
      }
    }
  }
};

// First differing pixel of the driver's picture and the reference's, or
// an empty string.
std::string Compare(const std::vector<uint16_t>& screen) {
  const auto memory = machine::VideoMemory();
  if (memory.size() < size_t{kWidth} * 2 * kLines) return "video memory is too small";
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = (size_t(y) * kWidth + x) * 2;
      const uint16_t driver = uint16_t(memory[at] | (memory[at + 1] << 8));
      const uint16_t linear = screen[size_t(y) * kWidth + x];
      if (driver != linear) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): driver " +
               std::to_string(driver) + ", reference " + std::to_string(linear);
      }
    }
  }
  return "";
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The four drawings in every iteration; the iteration time is the driver's.
void BM_DrawTerrain(benchmark::State& state) {
  if (!bench::StartTankfieldScreen(state)) return;
  static Reference reference;
  static FastReference fast;
  static FastReference scaling;
  scaling.preShaded = false;
  if (!fast.Load() || !scaling.Load()) {
    state.SkipWithError("a tile is not a 16 x 16 block");
    bench::StopTankfieldScreen();
    return;
  }
  game::DrawTerrain(0, 0, 119, 70);
  reference.DrawTerrain();
  fast.DrawTerrain();
  scaling.DrawTerrain();
  const std::pair<const char*, const std::vector<uint16_t>*> references[] = {
      {"reference", &reference.screen}, {"fast reference", &fast.screen}, {"scaling reference", &scaling.screen}};
  for (const auto& [name, screen] : references) {
    if (const std::string difference = Compare(*screen); !difference.empty()) {
      state.SkipWithError(("driver and " + std::string(name) + " differ at " + difference).c_str());
      bench::StopTankfieldScreen();
      return;
    }
  }
  double driver = 0, linear = 0, quick = 0, scaled = 0;
  const uint64_t movesBefore = machine::WindowMoves();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    game::DrawTerrain(0, 0, 119, 70);
    const auto t1 = std::chrono::steady_clock::now();
    reference.DrawTerrain();
    const auto t2 = std::chrono::steady_clock::now();
    fast.DrawTerrain();
    const auto t3 = std::chrono::steady_clock::now();
    scaling.DrawTerrain();
    const auto t4 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reference.screen.data());
    benchmark::DoNotOptimize(fast.screen.data());
    benchmark::DoNotOptimize(scaling.screen.data());
    driver += Seconds(t0, t1);
    linear += Seconds(t1, t2);
    quick += Seconds(t2, t3);
    scaled += Seconds(t3, t4);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double pixels = double(reference.pixels) * double(state.iterations());
  state.counters["pixels"] = double(reference.pixels);
  // Window function calls (bank switches) of one drawing.
  state.counters["window_calls"] = double(machine::WindowMoves() - movesBefore) / double(state.iterations());
  state.counters["driver_ns_px"] = driver * 1e9 / pixels;
  state.counters["reference_ns_px"] = linear * 1e9 / pixels;
  state.counters["fast_ns_px"] = quick * 1e9 / pixels;
  state.counters["scaling_ns_px"] = scaled * 1e9 / pixels;
  state.counters["ratio"] = driver / linear;
  state.counters["ratio_fast"] = driver / quick;
  state.counters["ratio_scaling"] = driver / scaled;
  bench::StopTankfieldScreen();
}
BENCHMARK(BM_DrawTerrain)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
