// The software cursor in mode 111h: nothing shows until the mouse moves,
// black is transparent, the background comes back, hiding stops the
// drawing, odd widths are rounded up, a picture too large for a block ends
// the program, and freeing removes the handler and the blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mouse/cursor.h"
#include "mouse/mouse.h"
#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/modes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testing_support::IsRunErrorReport;

constexpr int kLineBytes = 1280;  // 640 pixels of 2 bytes
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kDark = (8 << 11) | (16 << 5) | 4;  // the bytes 8, 16, 4 as 5:6:5
constexpr uint16_t kRed = 1 << 11;

struct Bgr {
  uint8_t b, g, r;
};

// A bottom-up 24-bit BMP of `rows` (top row first), padded per row.
Bytes CursorBmp(int width, const std::vector<std::vector<Bgr>>& rows, int height = -1) {
  if (height < 0) height = static_cast<int>(rows.size());
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  Bytes bytes(54 + rowBytes * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* row = &bytes[54 + rowBytes * (height - 1 - y)];
    for (size_t x = 0; x < rows[y].size(); ++x) {
      row[x * 3] = rows[y][x].b;
      row[x * 3 + 1] = rows[y][x].g;
      row[x * 3 + 2] = rows[y][x].r;
    }
  }
  return bytes;
}

constexpr Bgr W{255, 255, 255};
constexpr Bgr K{0, 0, 0};
constexpr Bgr D{4, 16, 8};
constexpr Bgr R{0, 0, 1};

// 3 x 2 pixels, rounded up to 4 wide; the pad bytes give a black column.
//   W K D
//   R W K
const std::vector<std::vector<Bgr>> kPicture = {{W, K, D}, {R, W, K}};
const uint16_t kDrawn[2][4] = {{kWhite, 0, kDark, 0}, {kRed, kWhite, 0, 0}};

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.PowerOn();
    vesa::InitDriver();
    vesa::SetMode(0x111, false);
    // A background that differs everywhere from the cursor's colours.
    std::span<uint8_t> memory = machine::VideoMemory();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) SetRaw(x, y, Background(x, y));
    }
    ASSERT_GE(memory.size(), size_t{kLineBytes} * 480);
    mouse::CursorFileName.Assign("cur.bmp");
  }

  void Write(const Bytes& bytes) { dir.Write("cur.bmp", bytes); }

  static uint16_t Background(int x, int y) { return static_cast<uint16_t>(0x1000 + x * 3 + y * 7); }
  static uint16_t Raw(int x, int y) {
    const uint8_t* at = machine::VideoMemory().data() + y * kLineBytes + x * 2;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
  }
  static void SetRaw(int x, int y, uint16_t value) {
    uint8_t* at = machine::VideoMemory().data() + y * kLineBytes + x * 2;
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
  }
  static Bytes Screen() {
    const auto memory = machine::VideoMemory();
    return {memory.begin(), memory.begin() + kLineBytes * 480};
  }

  // The screen shows the background everywhere but the cursor picture at
  // (cx, cy), black left out.
  static void ExpectCursorAt(int cx, int cy) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint16_t want = Background(x, y);
        const int px = x - cx, py = y - cy;
        if (px >= 0 && px < 4 && py >= 0 && py < 2 && kDrawn[py][px] != 0) want = kDrawn[py][px];
        ASSERT_EQ(Raw(x, y), want) << "at " << x << ", " << y;
      }
    }
  }

  testing_support::TempDataDir dir{"cursor"};
};

TEST_F(CursorTest, NothingShowsUntilTheMouseMoves) {
  Write(CursorBmp(3, kPicture));
  const Bytes before = Screen();
  mouse::CursorInit();
  EXPECT_EQ(mouse::CursorWidth, 4);
  EXPECT_EQ(mouse::CursorHeight, 2);
  EXPECT_TRUE(Screen() == before);
  EXPECT_EQ(mouse::CursorX, 320);
  EXPECT_EQ(mouse::CursorY, 96);
  const machine::MouseDriverState driver = machine::MouseState();
  EXPECT_EQ(driver.maxX, 639);
  EXPECT_EQ(driver.maxY, 479);
  EXPECT_TRUE(driver.handlerInstalled);
  EXPECT_EQ(driver.eventMask, 1);
}

TEST_F(CursorTest, MovingDrawsThePictureWithBlackTransparent) {
  Write(CursorBmp(3, kPicture));
  mouse::CursorInit();
  machine::MoveMouse(10, 0);
  ExpectCursorAt(330, 96);
  machine::MoveMouse(-30, 20);  // the old place gets its background back
  ExpectCursorAt(300, 106);
  machine::SetMouseButtons(1);  // presses do not call the handler
  ExpectCursorAt(300, 106);
}

TEST_F(CursorTest, AfterHideMovingChangesNothing) {
  Write(CursorBmp(3, kPicture));
  const Bytes before = Screen();
  mouse::CursorInit();
  machine::MoveMouse(5, 6);
  mouse::CursorHide();
  EXPECT_TRUE(Screen() == before);
  machine::MoveMouse(40, 40);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(CursorTest, OddWidthIsRoundedUp) {
  std::vector<Bgr> row(15, W);
  Write(CursorBmp(15, {row, row, row}));
  mouse::CursorInit();
  EXPECT_EQ(mouse::CursorWidth, 16);
  EXPECT_EQ(vesa::BlockWidth(mouse::CursorImage), 16);
  EXPECT_EQ(mouse::CursorImage.size, 8u + 16 * 3 * 2);
}

TEST_F(CursorTest, FreeRemovesTheHandlerAndGivesBackTheBlocks) {
  Write(CursorBmp(3, kPicture));
  const uint32_t heap = machine::HeapInUse();
  mouse::CursorInit();
  EXPECT_EQ(machine::HeapInUse(), heap + 2 * (8 + 4 * 2 * 2));
  mouse::CursorHide();
  mouse::CursorFree();
  EXPECT_FALSE(machine::MouseState().handlerInstalled);
  EXPECT_FALSE(mouse::CursorActive);
  EXPECT_EQ(machine::HeapInUse(), heap);
}

TEST_F(CursorTest, LargestPictureThatFitsABlock) {
  // 254 x 128 pixels of 2 bytes: 65,032 bytes a block.
  Write(CursorBmp(254, {}, 128));
  mouse::CursorInit();
  EXPECT_EQ(mouse::CursorBack.size, 8u + 254 * 128 * 2);
  EXPECT_EQ(vesa::BlockWidth(mouse::CursorImage), 254);
  EXPECT_EQ(vesa::BlockHeight(mouse::CursorImage), 128);
}

TEST_F(CursorTest, PictureTooLargeForABlockEndsTheProgram) {
  // 254 x 129 pixels would take 65,540 bytes, more than one segment.
  Write(CursorBmp(254, {}, 129));
  const Bytes before = Screen();
  const uint32_t heap = machine::HeapInUse();
  std::string message;
  EXPECT_EQ(testing_support::RunToEnd(mouse::CursorInit, message), 203);
  EXPECT_TRUE(IsRunErrorReport(message, 203)) << message;
  EXPECT_TRUE(Screen() == before);
  EXPECT_FALSE(machine::MouseState().handlerInstalled);
  EXPECT_LT(machine::HeapInUse() - heap, 65536u);  // no block was taken
}

TEST_F(CursorTest, MissingCursorFileEndsTheProgram) {
  std::string message;
  EXPECT_EQ(testing_support::RunToEnd(mouse::CursorInit, message), 2);
  EXPECT_TRUE(IsRunErrorReport(message, 2)) << message;
}

}  // namespace
