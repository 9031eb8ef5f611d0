// The shaded quadrilateral with corners anywhere in the signed 16-bit
// plane, in every pixel depth and on an adapter with 16 KB window
// granularity, with textures of every size down to none: it may write only
// through the window the PC maps and read only the texture's bytes. The
// sanitizer build judges the window; guard bytes around the texture catch
// stray accesses in any build.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"
#include "raster/quad.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using raster::ScreenOffset;

constexpr uint8_t kGuard = 0x5A;
constexpr uint32_t kGuardBytes = 64;

struct Case {
  const char* adapter;
  uint16_t mode;
  const char* name;
};

class WildQuads : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    machine::Settings settings;
    const std::string adapter = GetParam().adapter;
    settings.adapter = adapter.find(".bin") == std::string::npos
                           ? adapter
                           : testing_support::VbeCapture(adapter);
    testing_support::PowerOn(settings);
    vesa::InitDriver();
    vesa::SetMode(GetParam().mode, false);
    vesa::SetScanLineLength(1560);
    vesa::MaxY = 600;
    random_.seed(0xC0FFEEu + GetParam().mode);
  }

  // Mostly around the virtual screen (and the span table's lines 0..640),
  // now and then anywhere.
  int16_t Corner(int extent) {
    const uint32_t v = random_();
    if ((v & 7) == 0) return int16_t(v >> 16);
    return int16_t(int((v >> 3) % uint32_t(extent + 200)) - 100);
  }
  // Cell-sized offsets mostly; now and then up to a few hundred pixels.
  ScreenOffset Offset() {
    const int reach = random_() % 8 == 0 ? 400 : 24;
    return {int16_t(int(random_() % (2 * reach + 1)) - reach),
            int16_t(int(random_() % (2 * reach + 1)) - reach)};
  }

  std::mt19937 random_;
};

TEST_P(WildQuads, NeverReachOutsideTheWindowOrTheTexture) {
  // Header only, a partial texture, a 16 x 16 tile, one claiming more
  // than it holds, and no block at all.
  const uint32_t sizes[] = {0, 8, 100, 520, 520};
  for (size_t s = 0; s < std::size(sizes); ++s) {
    const uint32_t size = sizes[s];
    std::vector<uint8_t> bytes(size + 2 * kGuardBytes, kGuard);
    uint8_t* data = bytes.data() + kGuardBytes;
    for (uint32_t i = 0; i < size; ++i) data[i] = uint8_t(i * 37);
    if (size >= 8) {
      // The last one claims a texture of 200 x 200 in 520 bytes.
      const uint16_t side = s == std::size(sizes) - 1 ? 200 : 16;
      const uint16_t header[4] = {side, side, 16, 0};
      std::memcpy(data, header, sizeof header);
    }
    const vesa::ImageBlock texture{size ? data : nullptr, size};
    for (int i = 0; i < 300; ++i) {
      raster::DrawShadedQuad(Corner(1560), Corner(641), Offset(), Offset(), Offset(), texture,
                             uint8_t(random_() | 1));
    }
    if (size == 520 && s == 3) {
      // The tile was painted somewhere: the quads did reach the screen.
      const auto memory = machine::VideoMemory();
      EXPECT_NE(std::count_if(memory.begin(), memory.end(), [](uint8_t b) { return b != 0; }), 0);
    }
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
      ASSERT_EQ(bytes[i], kGuard) << "before a texture of " << size << " bytes";
      ASSERT_EQ(bytes[kGuardBytes + size + i], kGuard) << "after a texture of " << size << " bytes";
    }
  }
}

const Case kCases[] = {
    {"default", 0x101, "packed8"},       {"default", 0x110, "direct15"},
    {"default", 0x111, "direct16"},      {"default", 0x112, "direct24"},
    {"truecolour32", 0x112, "direct32"}, {"qemu-cirrus-4mb.bin", 0x111, "cirrus16"},
};

INSTANTIATE_TEST_SUITE_P(Modes, WildQuads, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
