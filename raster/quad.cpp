// The shaded, texture-mapped quadrilateral. Four edge walks record, for each
// screen line, where the outline crosses it and which texel lies there; then
// each line from the topmost to the bottommost is painted as one span.
#include "raster/quad.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vesa/framebuffer.h"

namespace raster {

SpanEntry SpanTable[kSpanLines];
uint16_t minLine = 0xFFFF;
uint16_t maxLine = 0;
uint8_t SpanCrossings[kSpanLines];

namespace {

constexpr int kLastLine = kSpanLines - 1;

// round(brightness * c / 255.0) for every brightness and 6-bit component.
uint8_t scaled[256][64];
bool scaledReady = false;

void BuildScaleTable() {
  for (int b = 0; b < 256; ++b) {
    for (int c = 0; c < 64; ++c) scaled[b][c] = static_cast<uint8_t>(std::nearbyint(b * c / 255.0));
  }
  scaledReady = true;
}

int Sign(int value) { return (value > 0) - (value < 0); }

// std::nearbyint of a texel coordinate, inlined: adding and taking away
// 1.5 x 2^52 rounds a double to an integer in the current rounding mode
// (to nearest, halves to even), exactly as nearbyint does, for every
// |value| < 2^51. IEEE arithmetic keeps the two steps (no -ffast-math).
// Without SSE 4.1, nearbyint is a library call, two for every pixel.
inline int RoundToInteger(double value) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  return static_cast<int>((value + kShift) - kShift);
}

int ClampLine(int y) { return y < 0 ? 0 : (y > kLastLine ? kLastLine : y); }

void WidenBounds(int ya, int yb) {
  const int low = ClampLine(ya < yb ? ya : yb);
  const int high = ClampLine(ya > yb ? ya : yb);
  if (high > maxLine) maxLine = static_cast<uint16_t>(high);
  if (low < minLine) minLine = static_cast<uint16_t>(low);
}

// Record one crossing: the first edge to reach a line keeps the first slot,
// the latest further one owns the second. Lines off the table are dropped.
void RecordCrossing(int y, int x, int u, int v) {
  if (y < 0 || y > kLastLine) return;
  SpanEntry& entry = SpanTable[y];
  if (SpanCrossings[y] == 0) {
    entry.firstX = static_cast<uint16_t>(x);
    entry.firstU = static_cast<int16_t>(u);
    entry.firstV = static_cast<int16_t>(v);
    SpanCrossings[y] = 1;
  } else {
    entry.secondX = static_cast<uint16_t>(x);
    entry.secondU = static_cast<int16_t>(u);
    entry.secondV = static_cast<int16_t>(v);
    SpanCrossings[y] = 2;
  }
}

void WalkEdge(int xa, int ya, int ua, int va, int xb, int yb, int ub, int vb) {
  WidenBounds(ya, yb);
  if (ya == yb) {
    // A horizontal edge owns its whole line, whatever was recorded there.
    if (ya < 0 || ya > kLastLine) return;
    SpanTable[ya] = {static_cast<uint16_t>(xa), static_cast<uint16_t>(xb), static_cast<int16_t>(ua),
                     static_cast<int16_t>(va),  static_cast<int16_t>(ub),  static_cast<int16_t>(vb)};
    SpanCrossings[ya] = 2;
    return;
  }
  const int sy = Sign(yb - ya);
  const int sx = Sign(xb - xa);
  const int adx = std::abs(xb - xa);
  const int ady = std::abs(yb - ya);
  int error = 0;
  int x = xa;
  for (int y = ya;; y += sy) {
    const double t = static_cast<double>(y - ya) / (yb - ya);
    const int u = RoundToInteger(ua + t * (ub - ua));
    const int v = RoundToInteger(va + t * (vb - va));
    RecordCrossing(y, x, u, v);
    if (y == yb) break;
    error += adx;
    while (error > ady) {
      error -= ady;
      x += sx;
    }
  }
}

// A span from firstX to secondX in either direction; u and v run from the
// first texel to the second, so the last pixel takes the second texel.
// Pixels left of column 0 are not painted but still step the texels, so
// the visible ones are those of the whole span.
void PaintSpan(uint16_t y, const SpanEntry& entry, const vesa::ImageBlock& texture, uint8_t brightness) {
  const int first = static_cast<int16_t>(entry.firstX);
  const int second = static_cast<int16_t>(entry.secondX);
  const int step = Sign(second - first);
  const int length = std::abs(second - first);
  const double du = static_cast<double>(entry.secondU - entry.firstU) / length;
  const double dv = static_cast<double>(entry.secondV - entry.firstV) / length;
  const uint8_t* scale = scaled[brightness];
  double u = entry.firstU;
  double v = entry.firstV;
  for (int x = first, end = second + step; x != end; x += step) {
    if (x >= 0) {
      uint8_t r, g, b;
      vesa::GetBlockPixelRGB(static_cast<uint16_t>(RoundToInteger(u)),
                             static_cast<uint16_t>(RoundToInteger(v)), texture, r, g, b);
      vesa::PutPixelRGB(static_cast<uint16_t>(x), y, scale[r & 63], scale[g & 63], scale[b & 63]);
    }
    u += du;
    v += dv;
  }
}

}  // namespace

void DrawShadedQuad(int16_t cornerX, int16_t cornerY, ScreenOffset uOffset, ScreenOffset vOffset,
                    ScreenOffset uvOffset, const vesa::ImageBlock& texture, uint8_t brightness) {
  if (!scaledReady) BuildScaleTable();
  // One loop over the x fields alone lets the two adjacent stores of an
  // entry merge into one; the crossings are a plain fill.
  for (SpanEntry& entry : SpanTable) {
    entry.firstX = EmptyX;
    entry.secondX = EmptyX;
  }
  std::memset(SpanCrossings, 0, sizeof SpanCrossings);
  minLine = 0xFFFF;
  maxLine = 0;

  const int last_u = vesa::BlockWidth(texture) - 1;
  const int last_v = vesa::BlockHeight(texture) - 1;
  // Corners in 16-bit screen arithmetic.
  const int x0 = cornerX, y0 = cornerY;
  const int xu = static_cast<int16_t>(cornerX + uOffset.dx), yu = static_cast<int16_t>(cornerY + uOffset.dy);
  const int xv = static_cast<int16_t>(cornerX + vOffset.dx), yv = static_cast<int16_t>(cornerY + vOffset.dy);
  const int xuv = static_cast<int16_t>(cornerX + uvOffset.dx);
  const int yuv = static_cast<int16_t>(cornerY + uvOffset.dy);

  WalkEdge(x0, y0, 0, 0, xv, yv, 0, last_v);
  WalkEdge(xv, yv, 0, last_v, xuv, yuv, last_u, last_v);
  WalkEdge(x0, y0, 0, 0, xu, yu, last_u, 0);
  WalkEdge(xu, yu, last_u, 0, xuv, yuv, last_u, last_v);

  for (int y = minLine; y <= maxLine; ++y) {
    const SpanEntry& entry = SpanTable[y];
    const uint8_t crossings = SpanCrossings[y];
    if (crossings == 0) continue;  // a quadrilateral wholly above or below the table
    if (crossings == 1 || entry.secondX == entry.firstX) {
      // One crossing: the texel goes on unscaled.
      if (static_cast<int16_t>(entry.firstX) < 0) continue;
      vesa::PutRawPixel(entry.firstX, static_cast<uint16_t>(y),
                        vesa::GetBlockPixel(static_cast<uint16_t>(entry.firstU),
                                            static_cast<uint16_t>(entry.firstV), texture));
      continue;
    }
    PaintSpan(static_cast<uint16_t>(y), entry, texture, brightness);
  }
}

}  // namespace raster
