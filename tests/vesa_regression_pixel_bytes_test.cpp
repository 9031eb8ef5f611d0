// An adapter whose mode information makes BytesPerPixel (BytesPerScanLine
// div XResolution) 42, as a fuzzed capture did: the pixels are 42 bytes
// apart, a 64 x 64 capture needs more than the 64 KB a 16-bit block offset
// reaches, and every routine must still stay inside the window and inside
// the block's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/test_support.h"
#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 64;

// The QEMU capture with mode 111h's BytesPerScanLine set to 640 x 42.
std::string LyingCapture() {
  std::ifstream in(testing_support::VbeCapture("qemu-stdvga-16mb.bin"), std::ios::binary);
  std::vector<char> capture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(capture.size(), 7738u);
  const size_t block = 516 + 258 * 0x11;
  const uint16_t lineBytes = 640 * 42;
  capture[block + 16] = char(lineBytes & 0xFF);
  capture[block + 17] = char(lineBytes >> 8);
  const fs::path path = fs::temp_directory_path() / "tankfield_pixel_bytes_42.bin";
  std::ofstream(path, std::ios::binary).write(capture.data(), std::streamsize(capture.size()));
  return path.string();
}

TEST(PixelBytes42, CopiesStayInsideWindowAndBlock) {
  vesa_testing::StartMode(0x111, LyingCapture());
  ASSERT_EQ(vesa::PixelBytes, 42);

  for (uint32_t size : {8u, 520u, 1032u, 70000u}) {
    std::vector<uint8_t> bytes(size + 2 * kGuardBytes, kGuard);
    vesa::ImageBlock block{bytes.data() + kGuardBytes, size};
    std::fill(block.data, block.data + size, 0);
    // 64 x 64 pixels of 42 bytes: 172,032 bytes, far beyond 16-bit offsets.
    vesa::GetImage(100, 50, 163, 113, block);
    vesa::PutImage(10, 10, block);
    vesa::PutImageTransparent(600, 400, 0, block);
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
      ASSERT_EQ(bytes[i], kGuard) << "before a block of " << size;
      ASSERT_EQ(bytes[kGuardBytes + size + i], kGuard) << "after a block of " << size;
    }
  }
  vesa::PutPixelRGB(639, 479, 31, 63, 31);
  vesa::HorizontalLine(0, 0, 639, 1, 2, 3);
  vesa::DrawLine(0, 0, 639, 479, 4, 5, 6);
  vesa::ClearScreen(0, 0, 0);
}

}  // namespace
