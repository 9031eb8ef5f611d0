#include "hlstest/hlstest.h"

#include <string>

#include "mouse/mouse.h"
#include "platform/pc.h"
#include "vesa/font.h"
#include "vesa/framebuffer.h"
#include "vesa/hls.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace hlstest {

const rt::ShortString Instruction("D\x82placez la souris pour afficher les couleurs, cliquez pour quitter");
const rt::ShortString Title("TEST HLS");

uint16_t PointerX = 0;
uint16_t PointerY = 0;
uint8_t SavedRed = 0;
uint8_t SavedGreen = 0;
uint8_t SavedBlue = 0;
rt::ShortString XText;
rt::ShortString YText;

namespace {

// Screen layout of every mode, in the coordinates of drawing page 0.
constexpr uint16_t kTitleY = 0;
constexpr uint16_t kInstructionY = 16;
constexpr uint16_t kTextY = 32;
constexpr uint16_t kXTextX = 0;
constexpr uint16_t kYTextX = 56;
constexpr uint16_t kFieldLeft = 1;    // hue 0
constexpr uint16_t kFieldRight = 256;  // hue 255
constexpr uint16_t kFieldTop = 50;    // lightness 0
constexpr uint16_t kFieldBottom = 305;  // lightness 255
constexpr uint16_t kColumnLeft = 300;
constexpr uint16_t kColumnRight = 320;

void DrawFrames() {
  uint16_t r = vesa::RedMax, g = vesa::GreenMax, b = vesa::BlueMax;
  vesa::HorizontalLine(0, 49, 257, r, g, b);
  vesa::HorizontalLine(0, 306, 257, r, g, b);
  vesa::VerticalLine(257, 49, 306, r, g, b);
  vesa::VerticalLine(0, 49, 306, r, g, b);
  vesa::HorizontalLine(299, 49, 321, r, g, b);
  vesa::HorizontalLine(299, 306, 321, r, g, b);
  vesa::VerticalLine(299, 49, 306, r, g, b);
  vesa::VerticalLine(321, 49, 306, r, g, b);
}

// The field's current column, every lightness of one hue at saturation
// 255, per channel, with the base value each was computed for: a channel
// depends on the hue only through its base value, which stays the same
// over most neighbouring hues.
uint8_t ColumnRed[256], ColumnGreen[256], ColumnBlue[256];
int ColumnBase[3];

void DrawField() {
  ColumnBase[0] = ColumnBase[1] = ColumnBase[2] = -1;
  for (int h = 0; h <= 255; ++h) {
    const auto hue = static_cast<uint8_t>(h);
    if (const int base = vesa::hls::RedBase(h); base != ColumnBase[0]) {
      for (int l = 0; l <= 255; ++l) ColumnRed[l] = vesa::HlsRed(hue, static_cast<uint8_t>(l), 255);
      ColumnBase[0] = base;
    }
    if (const int base = vesa::hls::GreenBase(h); base != ColumnBase[1]) {
      for (int l = 0; l <= 255; ++l) ColumnGreen[l] = vesa::HlsGreen(hue, static_cast<uint8_t>(l), 255);
      ColumnBase[1] = base;
    }
    if (const int base = vesa::hls::BlueBase(h); base != ColumnBase[2]) {
      for (int l = 0; l <= 255; ++l) ColumnBlue[l] = vesa::HlsBlue(hue, static_cast<uint8_t>(l), 255);
      ColumnBase[2] = base;
    }
    for (int l = 0; l <= 255; ++l) {
      vesa::PutPixelRGB(static_cast<uint16_t>(kFieldLeft + h), static_cast<uint16_t>(kFieldTop + l),
                        ColumnRed[l], ColumnGreen[l], ColumnBlue[l]);
    }
  }
}

}  // namespace

void DrawModeScreen(uint16_t mode) {
  vesa::SetMode(mode, false);
  vesa::DrawPage(0);

  // Title, white on a random background; the width subtraction wraps in
  // 16 bits like every screen coordinate.
  auto titleX = static_cast<uint16_t>(static_cast<uint16_t>(vesa::MaxX - 8 * Title.length) / 2);
  uint16_t backRed = pc::Random(vesa::RedMax);
  uint16_t backGreen = pc::Random(vesa::GreenMax);
  uint16_t backBlue = pc::Random(vesa::BlueMax);
  vesa::DrawTextOpaque(titleX, kTitleY, Title, vesa::RedMax, vesa::GreenMax, vesa::BlueMax,
                       backRed, backGreen, backBlue);

  // Instruction in rainbow colours: hue 4 x i for character i (from 1).
  for (int i = 1; i <= Instruction.length; ++i) {
    auto hue = static_cast<uint8_t>(4 * i);
    vesa::DrawChar(static_cast<uint16_t>(8 * (i - 1)), kInstructionY,
                   static_cast<uint8_t>(Instruction.chars[i - 1]), vesa::HlsRed(hue, 128, 255),
                   vesa::HlsGreen(hue, 128, 255), vesa::HlsBlue(hue, 128, 255));
  }

  DrawFrames();
  DrawField();
}

void StartPointer() {
  mouse::MouseInit();
  mouse::MouseSetXRange(kFieldLeft, kFieldRight);
  mouse::MouseSetYRange(kFieldTop, kFieldBottom);
  mouse::MousePoll();
  PointerX = mouse::MouseRegs.CX;
  PointerY = mouse::MouseRegs.DX;
  vesa::GetPixelRGB(PointerX, PointerY, SavedRed, SavedGreen, SavedBlue);
  // The driver keeps the pointer inside the range: this lands on (1, 50).
  mouse::MouseSetPos(0, 50);
}

void UpdatePointer() {
  vesa::PutPixelRGB(PointerX, PointerY, SavedRed, SavedGreen, SavedBlue);
  // Only the set pixels of the characters are drawn, so black erases
  // exactly what the texts had drawn.
  vesa::DrawText(kXTextX, kTextY, XText, 0, 0, 0);
  vesa::DrawText(kYTextX, kTextY, YText, 0, 0, 0);

  mouse::MousePoll();
  uint16_t x = mouse::MouseRegs.CX;
  uint16_t y = mouse::MouseRegs.DX;
  PointerX = x;
  PointerY = y;
  vesa::GetPixelRGB(x, y, SavedRed, SavedGreen, SavedBlue);
  vesa::XorRawPixel(x, y, 0xFFFF);

  auto hue = static_cast<uint8_t>(x - kFieldLeft);
  auto lightness = static_cast<uint8_t>(y - kFieldTop);
  uint16_t r = vesa::HlsRed(hue, lightness, 255);
  uint16_t g = vesa::HlsGreen(hue, lightness, 255);
  uint16_t b = vesa::HlsBlue(hue, lightness, 255);
  XText.Assign("X = " + std::to_string(int{x} - kFieldLeft));
  vesa::DrawText(kXTextX, kTextY, XText, r, g, b);
  YText.Assign(", Y = " + std::to_string(int{y} - kFieldTop));
  vesa::DrawText(kYTextX, kTextY, YText, r, g, b);

  for (int s = 0; s <= 255; ++s) {
    auto saturation = static_cast<uint8_t>(s);
    vesa::HorizontalLine(kColumnLeft, static_cast<uint16_t>(kFieldTop + s), kColumnRight,
                         vesa::HlsRed(hue, lightness, saturation),
                         vesa::HlsGreen(hue, lightness, saturation),
                         vesa::HlsBlue(hue, lightness, saturation));
  }
}

void TrackPointer() {
  for (;;) {
    int16_t mx = 0, my = 0;
    mouse::MouseMotion(mx, my);
    if (mx != 0 || my != 0) UpdatePointer();
    if (mouse::MouseAnyButton()) return;
  }
}

void LeaveMode() {
  // While the button that ended the loop is still held, page 1 shows for
  // an instant only; after a release it stays until the next press.
  vesa::ShowPage(1);
  while (!mouse::MouseAnyButton()) {
  }
  vesa::ShowPage(0);
}

void WaitButtonsUp() {
  while (mouse::MouseAnyButton()) {
  }
}

void HlsTestMain() {
  pc::Randomize();
  bool shownOne = false;
  for (uint16_t mode = 0x110; mode <= 0x11B; ++mode) {
    if (!vesa::Catalogue.PresentOf(mode)) continue;
    // One click moves on by one mode: the press that left the last mode
    // must end before the next one is tracked.
    if (shownOne) WaitButtonsUp();
    DrawModeScreen(mode);
    StartPointer();
    TrackPointer();
    LeaveMode();
    shownOne = true;
  }
  vesa::TextMode();
}

}  // namespace hlstest
