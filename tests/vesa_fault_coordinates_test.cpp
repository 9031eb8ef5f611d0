// Wild coordinates through every drawing routine of the driver, in every
// pixel depth and on adapters with 64 KB and 16 KB window granularity: no
// routine may reach outside the window the PC maps or outside the buffers
// and blocks it is handed. The sanitizer build is the judge of the window;
// guard bytes around every buffer catch stray writes in any build.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "support/test_support.h"
#include "tests/vesa_fixture.h"
#include "vesa/font.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 64;

// A buffer of `size` bytes between two guard areas.
struct GuardedBuffer {
  std::vector<uint8_t> bytes;
  uint32_t size;
  explicit GuardedBuffer(uint32_t n) : bytes(n + 2 * kGuardBytes, kGuard), size(n) {
    std::fill(Data(), Data() + n, 0);
  }
  uint8_t* Data() { return bytes.data() + kGuardBytes; }
  bool GuardsIntact() const {
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
      if (bytes[i] != kGuard || bytes[kGuardBytes + size + i] != kGuard) return false;
    }
    return true;
  }
};

// Coordinates of three kinds: on a screen, just below 65,536 (where the
// 16-bit arithmetic wraps) and anywhere. Most land in video memory: every
// window move to a bank beyond it costs the PC a refill of the unmapped
// window, which makes wild coordinates slow, not more telling.
struct Wild {
  std::mt19937 random;
  uint16_t Next() {
    const uint32_t v = random();
    switch (v & 7) {
      case 0: return uint16_t(0xFFFF - ((v >> 3) & 0xFF));
      case 1: return uint16_t(v >> 8);
      default: return uint16_t((v >> 3) % 1600);
    }
  }
  // A second end point up to 300 pixels from the first, either way.
  uint16_t Near(uint16_t from) { return uint16_t(from + int(random() % 601) - 300); }
};

struct Case {
  const char* adapter;  // a built-in profile or a capture of tests/fixtures/vbe
  uint16_t mode;
  const char* name;
};

std::string AdapterOf(const Case& c) {
  const std::string adapter = c.adapter;
  return adapter.find(".bin") == std::string::npos ? adapter : testing_support::VbeCapture(adapter);
}

class WildCoordinates : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    vesa_testing::StartMode(GetParam().mode, AdapterOf(GetParam()));
    random_.random.seed(0x5EED0000u + GetParam().mode);
  }
  Wild random_;
};

TEST_P(WildCoordinates, PixelsLinesAndTextStayInside) {
  for (int round = 0; round < 3; ++round) {
    // Ordinary and odd line lengths, and pages far down the 16-bit rows.
    vesa::SetScanLineLength(round % 2 ? 1560 : uint16_t(random_.Next() % 4000));
    vesa::DrawPage(uint8_t(round % 3));
    for (int i = 0; i < 200; ++i) {
      const uint16_t x = random_.Next(), y = random_.Next();
      vesa::PutPixelRGB(x, y, random_.Next(), random_.Next(), random_.Next());
      vesa::PutRawPixel(random_.Next(), random_.Next(), random_.Next());
      vesa::XorRawPixel(random_.Next(), random_.Next(), random_.Next());
      uint8_t r = 0, g = 0, b = 0;
      vesa::GetPixelRGB(x, y, r, g, b);
    }
    for (int i = 0; i < 8; ++i) {
      uint16_t x = random_.Next(), y = random_.Next();
      vesa::HorizontalLine(x, y, random_.Near(x), 31, 63, 31);
      x = random_.Next(), y = random_.Next();
      vesa::VerticalLine(x, y, random_.Near(y), 1, 2, 3);
      x = random_.Next(), y = random_.Next();
      vesa::DrawLine(x, y, random_.Near(x), random_.Near(y), 7, 7, 7);

      // Line buffers of every size from none to more than the line needs.
      x = random_.Next(), y = random_.Next();
      const uint16_t x2 = random_.Near(x), y2 = random_.Near(y);
      const uint16_t sizes[] = {0, 3, uint16_t(random_.random() % 700), 2400};
      for (uint16_t size : sizes) {
        GuardedBuffer buffer(size);
        vesa::SaveLine(x, y, x2, y2, buffer.Data(), size);
        vesa::RestoreLine(x, y, x2, y2, buffer.Data(), size);
        ASSERT_TRUE(buffer.GuardsIntact()) << "line buffer of " << size << " bytes";
      }

      // Short strings, and once a string of the full 255 characters.
      const size_t length = i == 0 ? 255 : random_.random() % 12;
      const rt::ShortString text(std::string(length, char(random_.random())));
      vesa::DrawText(random_.Next(), random_.Next(), text, 63, 0, 0);
      vesa::DrawTextOpaque(random_.Next(), random_.Next(), text, 1, 1, 1, 2, 2, 2);
      vesa::DrawChar(random_.Next(), random_.Next(), uint8_t(random_.random()), 5, 5, 5);
    }
  }
  vesa::DrawPage(0);
}

TEST_P(WildCoordinates, ImageBlocksStayInsideTheirBytes) {
  // Too small for a header, header only, sprite sized in each depth, a
  // partial block, and one larger than 16-bit block offsets reach.
  const uint32_t sizes[] = {0, 7, 8, 9, 520, 8 + 16 * 16 * 3, 8 + 16 * 16 * 4, 1001, 70000};
  for (int round = 0; round < 2; ++round) {
    vesa::SetScanLineLength(round == 1 ? 1560 : uint16_t(random_.Next() % 4000));
    for (uint32_t size : sizes) {
      for (int i = 0; i < 6; ++i) {
        GuardedBuffer bytes(size);
        vesa::ImageBlock block{bytes.Data(), size};
        const uint16_t x = random_.Next(), y = random_.Next();
        // Sprite-sized rectangles, reversed corners and single pixels.
        const uint16_t w = uint16_t(random_.random() % 3 == 0 ? random_.Next() % 40 : 15);
        const uint16_t h = uint16_t(random_.random() % 3 == 0 ? random_.Next() % 40 : 15);
        // Reversed corners give a width of 65,535 (16-bit wrap), whose rows
        // every copy walks in full: twice, three rows high.
        const bool reversed = round == 0 && i == 5 && (size == 520 || size == 70000);
        vesa::GetImage(x, y, reversed ? uint16_t(x - 2) : uint16_t(x + w),
                       reversed ? uint16_t(y + 2) : uint16_t(y + h), block);
        // On screen up to MaxX + 1, and once a size anywhere, where the
        // clipping arithmetic wraps and a row runs up to 65,535 words.
        const uint16_t onScreen = uint16_t(random_.random() % (uint32_t(vesa::MaxX) + 2));
        const uint16_t px = round == 0 && i == 0 ? random_.Next() : onScreen;
        vesa::PutImage(px, random_.Next(), block);
        vesa::PutImageTransparent(onScreen, random_.Next(), uint16_t(random_.random()), block);
        for (int k = 0; k < 8; ++k) {
          uint8_t r, g, b;
          vesa::GetBlockPixelRGB(random_.Next(), random_.Next(), block, r, g, b);
        }
        ASSERT_TRUE(bytes.GuardsIntact()) << "block of " << size << " bytes";
      }
    }
  }
}

TEST_P(WildCoordinates, ClearingAFullDrawingArea) {
  vesa::SetScanLineLength(1560);
  vesa::MaxY = 600;
  vesa::ClearScreen(1, 2, 3);
  vesa::DrawPage(2);  // rows far beyond the memory of the smaller adapters
  vesa::ClearScreen(3, 2, 1);
  vesa::DrawPage(0);
}

const Case kCases[] = {
    {"default", 0x101, "packed8"},
    {"default", 0x110, "direct15"},
    {"default", 0x111, "direct16"},
    {"default", 0x112, "direct24"},
    {"truecolour32", 0x112, "direct32"},
    {"default", 0x102, "planar4_undrawn"},
    {"qemu-cirrus-4mb.bin", 0x111, "cirrus16"},
    {"qemu-cirrus-4mb.bin", 0x112, "cirrus24"},
    {"dosbox-s3-2mb.bin", 0x112, "dosbox32"},
};

INSTANTIATE_TEST_SUITE_P(Modes, WildCoordinates, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
