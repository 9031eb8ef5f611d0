// The image set: the bundled pictures fill the sixteen blocks and go back
// to the heap; missing, cut short or missing-folder files end the program
// with nothing drawn after the failure; pictures smaller or larger than
// 16 x 16 leave in the block what the screen holds there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/imageset.h"
#include "imagefile/imagefile.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testing_support::IsRunErrorReport;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

const char* const kFiles[] = {"Mer.img",   "Plage.img", "Herbe.img",  "h2r1.img", "h2r2.img",
                              "h2r3.img",  "h2r4.img",  "roche.img",  "glace.img", "arbre.img",
                              "Route1.img", "Tank.img", "Poum.img",   "crash.img"};
constexpr int kTreeFile = 9, kTankFile = 11, kShellFile = 12;

// A depth-16 .img whose pixel (x, y) (y from the top) is value(x, y).
template <typename F>
Bytes Img16(int width, int height, F value) {
  Bytes bytes(22, 0);
  bytes[4] = 16;
  bytes[5] = static_cast<uint8_t>(width);
  bytes[7] = static_cast<uint8_t>(height);
  bytes[18] = 22;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint16_t v = value(x, y);
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return bytes;
}

// Pixel (x, y) of a 16 x 16 depth-16 .img file, y from the top.
uint16_t FilePixel(const Bytes& file, int x, int y) {
  const size_t at = 22 + (static_cast<size_t>(15 - y) * 16 + x) * 2;
  return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

uint16_t BlockPixel(const vesa::ImageBlock& block, int x, int y) {
  const uint8_t* at = block.data + 8 + y * 32 + x * 2;
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint16_t ScreenPixel(int x, int y) {
  const uint8_t* at = machine::VideoMemory().data() + y * vesa::LineBytes + x * 2;
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

std::vector<vesa::ImageBlock*> AllBlocks() {
  std::vector<vesa::ImageBlock*> all;
  for (auto& tile : game::TileImages) all.push_back(&tile);
  for (auto* b : {&game::TankImage, &game::TankBackground, &game::ShellImage,
                  &game::ShellBackground, &game::CrashImage}) {
    all.push_back(b);
  }
  return all;
}

void StartPc(const std::string& dataDir) {
  machine::Settings settings;
  settings.dataDir = dataDir;
  testing_support::PowerOn(settings);
  vesa::InitDriver();
  vesa::SetMode(0x111, false);
}

TEST(ImageSetTest, BundledPicturesFillTheBlocksAndGoBackToTheHeap) {
  StartPc(testing_support::DataDir());
  const uint32_t heap = machine::HeapInUse();
  game::LoadImageSet();
  for (vesa::ImageBlock* block : AllBlocks()) {
    ASSERT_EQ(block->size, 520u);
    EXPECT_EQ(vesa::BlockWidth(*block), 16);
    EXPECT_EQ(vesa::BlockHeight(*block), 16);
    EXPECT_EQ(vesa::BlockBits(*block), 16);
  }
  EXPECT_EQ(machine::HeapInUse(), heap + sizeof(imagefile::ImgRecord) + 16 * 520);

  const vesa::ImageBlock* filled[] = {
      &game::TileImages[0], &game::TileImages[1], &game::TileImages[2], &game::TileImages[3],
      &game::TileImages[4], &game::TileImages[5], &game::TileImages[6], &game::TileImages[7],
      &game::TileImages[8], &game::TileImages[9], &game::TileImages[10], &game::TankImage,
      &game::ShellImage,    &game::CrashImage};
  for (int f = 0; f < 14; ++f) {
    const Bytes file = ReadBytes(fs::path(testing_support::DataDir()) / "Images" / kFiles[f]);
    ASSERT_EQ(file.size(), 534u) << kFiles[f];
    const bool sprite = f == kTreeFile || f == kTankFile || f == kShellFile;
    int transparent = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        ASSERT_EQ(BlockPixel(*filled[f], x, y), FilePixel(file, x, y)) << kFiles[f];
        transparent += FilePixel(file, x, y) == 0;
      }
    }
    // Sprites have a transparent surround; textures have no black at all.
    if (sprite) {
      EXPECT_GT(transparent, 0) << kFiles[f];
      EXPECT_LT(transparent, 256) << kFiles[f];
    } else {
      EXPECT_EQ(transparent, 0) << kFiles[f];
    }
  }
  EXPECT_EQ(std::memcmp(game::TankBackground.data, game::TankImage.data, 520), 0);
  EXPECT_EQ(std::memcmp(game::ShellBackground.data, game::ShellImage.data, 520), 0);

  game::ReleaseImageSet();
  EXPECT_EQ(machine::HeapInUse(), heap);
}

class ImageSetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "Images");
    for (const char* name : kFiles) {
      fs::copy_file(fs::path(testing_support::DataDir()) / "Images" / name, dir / "Images" / name);
    }
  }

  Bytes Bundled(const char* name) const { return ReadBytes(dir / "Images" / name); }

  // Runs LoadImageSet and returns the exit code it ended with (-1: none).
  int Load(std::string& message) {
    StartPc(dir.path().string());
    heap = machine::HeapInUse();
    return testing_support::RunToEnd(game::LoadImageSet, message);
  }

  testing_support::TempDataDir dir{"imageset"};
  uint32_t heap = 0;
};

TEST_F(ImageSetFolderTest, MissingPictureEndsWithNothingDrawnAfterIt) {
  const Bytes before = Bundled("h2r1.img");
  fs::remove(dir / "Images" / "h2r2.img");
  std::string message;
  EXPECT_EQ(Load(message), 2);
  EXPECT_TRUE(IsRunErrorReport(message, 2)) << message;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(ScreenPixel(x, y), FilePixel(before, x, y));
  }
  // The record and the four tiles loaded before stay allocated.
  EXPECT_EQ(machine::HeapInUse(), heap + sizeof(imagefile::ImgRecord) + 4 * 520);
}

TEST_F(ImageSetFolderTest, MissingFolderEndsWithPathNotFound) {
  fs::remove_all(dir / "Images");
  std::string message;
  EXPECT_EQ(Load(message), 3);
  EXPECT_TRUE(IsRunErrorReport(message, 3)) << message;
}

TEST_F(ImageSetFolderTest, PictureCutShortEndsWhereItsDataEnds) {
  const Bytes previous = Bundled("h2r4.img");
  const Bytes rock = Bundled("roche.img");
  Bytes cut = rock;
  cut.resize(22 + 139 * 2);  // eight bottom rows and 11 pixels of the ninth
  WriteBytes(dir / "Images" / "roche.img", cut);
  std::string message;
  EXPECT_EQ(Load(message), 100);
  EXPECT_TRUE(IsRunErrorReport(message, 100)) << message;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool read = y >= 8 || (y == 7 && x < 11);
      ASSERT_EQ(ScreenPixel(x, y), FilePixel(read ? rock : previous, x, y)) << x << ", " << y;
    }
  }
  EXPECT_EQ(machine::HeapInUse(), heap + sizeof(imagefile::ImgRecord) + 7 * 520);
}

TEST_F(ImageSetFolderTest, SmallerFirstPictureKeepsTheClearedScreen) {
  auto small = [](int x, int y) { return static_cast<uint16_t>(0x8000 | x << 5 | y); };
  WriteBytes(dir / "Images" / "Mer.img", Img16(8, 8, small));  // drawn on the cleared screen
  WriteBytes(dir / "Images" / "Plage.img", Img16(8, 8, small));
  std::string message;
  ASSERT_EQ(Load(message), -1) << message;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x < 8 && y < 8;
      EXPECT_EQ(BlockPixel(game::TileImages[0], x, y), inside ? small(x, y) : 0);
      EXPECT_EQ(BlockPixel(game::TileImages[1], x, y), inside ? small(x, y) : 0);
    }
  }
  game::ReleaseImageSet();
}

TEST_F(ImageSetFolderTest, SmallerPictureShowsThePreviousOneAroundIt) {
  const Bytes sea = Bundled("Mer.img");
  auto small = [](int x, int y) { return static_cast<uint16_t>(0x8000 | x << 5 | y); };
  WriteBytes(dir / "Images" / "Plage.img", Img16(8, 8, small));
  std::string message;
  ASSERT_EQ(Load(message), -1) << message;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x < 8 && y < 8;
      EXPECT_EQ(BlockPixel(game::TileImages[1], x, y), inside ? small(x, y) : FilePixel(sea, x, y));
    }
  }
  game::ReleaseImageSet();
}

TEST_F(ImageSetFolderTest, LargerPictureGivesItsTopLeftSquare) {
  auto large = [](int x, int y) { return static_cast<uint16_t>(0x0800 * x | y << 5 | 1); };
  WriteBytes(dir / "Images" / "Herbe.img", Img16(20, 24, large));
  std::string message;
  ASSERT_EQ(Load(message), -1) << message;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(BlockPixel(game::TileImages[2], x, y), large(x, y));
  }
  game::ReleaseImageSet();
}

}  // namespace
