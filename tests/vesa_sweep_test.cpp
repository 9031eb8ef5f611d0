// Whole-screen sweeps through the banked window against a plain linear
// picture of video memory: tankfield's 1560 x 601 virtual screen of mode
// 111h on every adapter profile (64 KB and 16 KB window granularity), and
// a 24-bit screen whose pixels run over bank ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"

namespace {

constexpr uint32_t kWidth = 1560;
constexpr uint32_t kHeight = 601;
constexpr uint32_t kLineBytes = kWidth * 2;
constexpr uint32_t kBytes = kLineBytes * kHeight;

uint16_t Colour(uint32_t x, uint32_t y, uint32_t salt) {
  return uint16_t((x * 7919u + y * 104729u + salt * 31u) ^ (x << 5) ^ (y >> 2));
}

// Window moves a run of pixel offsets costs when each pixel's bank is
// selected as it comes and a pixel running over a bank end leaves the
// window on its last byte's bank.
struct BankModel {
  uint32_t bank = 0;
  uint64_t moves = 0;
  void Visit(uint32_t first, uint32_t bytes) {
    for (uint32_t b : {first >> 16, (first + bytes - 1) >> 16}) {
      if (b != bank) {
        bank = b;
        ++moves;
      }
    }
  }
};

bool SameAsReference(const std::vector<uint8_t>& reference) {
  const auto memory = machine::VideoMemory();
  for (size_t i = 0; i < reference.size(); ++i) {
    if (memory[i] != reference[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      return false;
    }
  }
  return true;
}

class VirtualScreen : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string& adapter = GetParam();
    vesa_testing::StartMode(0x111, adapter == "default" ? adapter : testing_support::VbeCapture(adapter));
    ASSERT_EQ(vesa::SetScanLineLength(kWidth), kWidth);
    vesa::MaxY = kHeight - 1;
  }
  void ExpectWindowAsRecorded() {
    EXPECT_EQ(vesa_testing::ShownBank(), vesa::CurrentBank);
    EXPECT_EQ(machine::WindowPosition() % vesa::BankStep, 0u);
  }
};

TEST_P(VirtualScreen, PixelsLandWhereALinearScreenHasThem) {
  std::vector<uint8_t> reference(kBytes + 64, 0);
  BankModel model;
  uint64_t moves = machine::WindowMoves();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint16_t c = Colour(x, y, 1);
      vesa::PutPixelRGB(uint16_t(x), uint16_t(y), c >> 11, (c >> 5) & 0x3F, c & 0x1F);
      reference[y * kLineBytes + 2 * x] = uint8_t(c);
      reference[y * kLineBytes + 2 * x + 1] = uint8_t(c >> 8);
      model.Visit(y * kLineBytes + 2 * x, 2);
    }
  }
  EXPECT_TRUE(SameAsReference(reference));
  EXPECT_EQ(machine::WindowMoves() - moves, model.moves);
  EXPECT_EQ(model.moves, (kBytes - 1) >> 16);
  EXPECT_EQ(machine::WindowInterruptCalls(), 0u);
  ExpectWindowAsRecorded();

  // Read back column by column: a bank change at almost every pixel.
  moves = machine::WindowMoves();
  const uint64_t modelled = model.moves;
  uint32_t wrong = 0;
  for (uint32_t x = 0; x < kWidth; x += 7) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      uint8_t r, g, b;
      vesa::GetPixelRGB(uint16_t(x), uint16_t(y), r, g, b);
      const uint16_t c = Colour(x, y, 1);
      wrong += r != (c >> 11) || g != ((c >> 5) & 0x3F) || b != (c & 0x1F);
      model.Visit(y * kLineBytes + 2 * x, 2);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(machine::WindowMoves() - moves, model.moves - modelled);
  ExpectWindowAsRecorded();

  // Raw words from the bottom right to the top left.
  for (uint32_t y = kHeight; y-- > 0;) {
    for (uint32_t x = kWidth; x-- > 0;) {
      const uint16_t c = Colour(x, y, 2);
      vesa::PutRawPixel(uint16_t(x), uint16_t(y), c);
      reference[y * kLineBytes + 2 * x] = uint8_t(c);
      reference[y * kLineBytes + 2 * x + 1] = uint8_t(c >> 8);
    }
  }
  EXPECT_TRUE(SameAsReference(reference));
  ExpectWindowAsRecorded();
}

TEST_P(VirtualScreen, ImageBlocksTileTheScreenAndComeBack) {
  std::vector<uint8_t> reference(kBytes + 64, 0);
  vesa::ImageBlock tile{nullptr, 0};
  std::vector<uint8_t> storage(8 + 16 * 16 * 2);
  tile.data = storage.data();
  tile.size = uint32_t(storage.size());
  storage[0] = 16;
  storage[2] = 16;
  storage[4] = 16;
  uint32_t n = 0;
  for (uint32_t ty = 0; ty + 16 <= kHeight; ty += 16) {
    for (uint32_t tx = 0; tx < kWidth; tx += 16, ++n) {
      for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t c = Colour(i, n, 3);
        storage[8 + 2 * i] = uint8_t(c);
        storage[9 + 2 * i] = uint8_t(c >> 8);
        const uint32_t x = tx + i % 16;
        const uint32_t y = ty + i / 16;
        if (x < kWidth) {
          reference[y * kLineBytes + 2 * x] = uint8_t(c);
          reference[y * kLineBytes + 2 * x + 1] = uint8_t(c >> 8);
        }
      }
      vesa::PutImage(uint16_t(tx), uint16_t(ty), tile);  // the last column is cut to 8 pixels
      ASSERT_EQ(vesa_testing::ShownBank(), vesa::CurrentBank) << tx << "," << ty;
    }
  }
  EXPECT_TRUE(SameAsReference(reference));

  std::vector<uint8_t> back(8 + 16 * 16 * 2);
  vesa::ImageBlock copy{back.data(), uint32_t(back.size())};
  uint32_t wrong = 0;
  for (uint32_t ty = 0; ty + 16 <= kHeight; ty += 16) {
    for (uint32_t tx = 0; tx + 16 <= kWidth; tx += 16) {
      vesa::GetImage(uint16_t(tx), uint16_t(ty), uint16_t(tx + 15), uint16_t(ty + 15), copy);
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t at = (ty + i / 16) * kLineBytes + 2 * (tx + i % 16);
        wrong += back[8 + 2 * i] != reference[at] || back[9 + 2 * i] != reference[at + 1];
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  ExpectWindowAsRecorded();
}

TEST_P(VirtualScreen, ClearScreenFillsRowByRowWithTheRowsBankChanges) {
  // Count what the rows cost: the start of a row in another bank through
  // the far entry, each bank end reached inside a row through int 10h.
  uint32_t bank = 0;
  uint64_t farMoves = 0, interruptMoves = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint32_t start = y * kLineBytes;
    if (start >> 16 != bank) {
      bank = start >> 16;
      ++farMoves;
    }
    for (uint32_t end = (bank + 1) << 16; end <= start + kLineBytes; end += 0x10000) {
      ++bank;
      ++interruptMoves;
    }
  }
  const uint64_t moves = machine::WindowMoves();
  const uint64_t interrupts = machine::WindowInterruptCalls();
  vesa::ClearScreen(1, 2, 3);  // bytes 43h, 08h: copied from the colour pattern
  EXPECT_EQ(machine::WindowMoves() - moves, farMoves + interruptMoves);
  EXPECT_EQ(machine::WindowInterruptCalls() - interrupts, interruptMoves);
  EXPECT_EQ(vesa::CurrentBank, bank);
  std::vector<uint8_t> reference(kBytes);
  for (uint32_t i = 0; i < kBytes; i += 2) {
    reference[i] = 0x43;
    reference[i + 1] = 0x08;
  }
  reference.push_back(0);
  EXPECT_TRUE(SameAsReference(reference));
  ExpectWindowAsRecorded();
}

INSTANTIATE_TEST_SUITE_P(Adapters, VirtualScreen,
                         testing::Values("default", "qemu-stdvga-16mb.bin", "qemu-cirrus-4mb.bin",
                                         "dosbox-s3-2mb.bin"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param.substr(0, param.param.find('.'));
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

TEST(TrueColourScreen, PixelsOverBankEndsAreWhole) {
  vesa_testing::StartMode(0x112, testing_support::VbeCapture("qemu-stdvga-16mb.bin"));
  ASSERT_EQ(vesa::LineBytes, 1920);
  const uint32_t bytes = 1920u * 480u;
  std::vector<uint8_t> reference(bytes + 16, 0);
  BankModel model;
  const uint64_t moves = machine::WindowMoves();
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      const uint16_t c = Colour(x, y, 4);
      const uint8_t r = uint8_t(c), g = uint8_t(c >> 8), b = uint8_t(x);
      vesa::PutPixelRGB(uint16_t(x), uint16_t(y), r, g, b);
      const uint32_t at = y * 1920 + 3 * x;
      reference[at] = r;
      reference[at + 1] = g;
      reference[at + 2] = b;
      model.Visit(at, 3);
    }
  }
  EXPECT_TRUE(SameAsReference(reference));
  EXPECT_EQ(machine::WindowMoves() - moves, model.moves);
  EXPECT_EQ(vesa_testing::ShownBank(), vesa::CurrentBank);
}

}  // namespace
