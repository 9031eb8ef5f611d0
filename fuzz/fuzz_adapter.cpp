// Captured VBE answers as `--adapter FILE` reads them, patched by the
// input: the PC is powered on with the patched capture, the driver starts,
// sets a mode the input chooses and draws at coordinates the input
// chooses. Whatever the capture claims, nothing may read or write host
// memory outside what the PC and the driver own.
//
// After drawing, the screen becomes pictures as the host makes them: a
// shot and a shot-virtual (host::ShotPicture), the window's frame
// (host::ChooseFrameSource, FramePixels) and the canvas's (ScanOutRgba);
// each must stay within what a card shows and inside the memory it reads.
//
// Input: byte 0 the capture (QEMU standard VGA, Cirrus, DOSBox S3),
// byte 1 the mode (100h + n mod 28, or 111h when n >= 28), byte 2 seeds
// the coordinates; then patches of three bytes each: offset (16-bit,
// little-endian, modulo the capture's size) and the byte to put there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/scripts/script_runner.h"
#include "host/window/frame.h"
#include "platform/runtime.h"
#include "vesa/font.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace {

constexpr size_t kCaptureBytes = 2 + 512 + 28 * (2 + 256);  // 7,738

const std::vector<uint8_t>& Capture(int which) {
  static std::vector<uint8_t> captures[3];
  static const char* const kNames[3] = {"qemu-stdvga-16mb.bin", "qemu-cirrus-4mb.bin",
                                        "dosbox-s3-2mb.bin"};
  std::vector<uint8_t>& capture = captures[which];
  if (capture.empty()) {
    std::ifstream file(fuzzing::VbeCapture(kNames[which]), std::ios::binary);
    capture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (capture.size() != kCaptureBytes) fuzzing::Finding("a VBE capture is missing");
  }
  return capture;
}

// A small generator of wild and ordinary coordinates.
struct Coordinates {
  uint32_t state;
  uint16_t Next() {
    state = state * 1103515245u + 12345u;
    const uint16_t v = uint16_t(state >> 16);
    switch (v & 3) {
      case 0: return uint16_t(v >> 6);            // 0 .. 1023
      case 1: return uint16_t(0xFFFF - (v >> 8));  // just below 65536
      default: return uint16_t(state >> 8);       // anything
    }
  }
};

struct HostBlock {
  std::vector<uint8_t> bytes;
  vesa::ImageBlock block;
  explicit HostBlock(uint32_t size) : bytes(size) { block = {bytes.data(), size}; }
};

void Draw(Coordinates& c) {
  vesa::SetScanLineLength(c.Next() & 1 ? 1560 : c.Next());
  for (int i = 0; i < 16; ++i) {
    const uint16_t x = c.Next(), y = c.Next();
    vesa::PutPixelRGB(x, y, c.Next(), c.Next(), c.Next());
    vesa::PutRawPixel(c.Next(), c.Next(), c.Next());
    vesa::XorRawPixel(c.Next(), c.Next(), c.Next());
    uint8_t r, g, b;
    vesa::GetPixelRGB(x, y, r, g, b);
  }
  // Lines start anywhere and run up to 128 pixels either way (or wrap):
  // beyond video memory every window move refills the unmapped window, so
  // long lines across far banks would make inputs slow, not find more.
  auto near = [&c](uint16_t from) { return uint16_t(from + (c.Next() & 0xFF) - 0x80); };
  uint16_t x1 = c.Next(), y1 = c.Next();
  vesa::HorizontalLine(x1, y1, near(x1), 31, 63, 31);
  x1 = c.Next(), y1 = c.Next();
  vesa::VerticalLine(x1, y1, near(y1), 31, 0, 31);
  x1 = c.Next(), y1 = c.Next();
  vesa::DrawLine(x1, y1, near(x1), near(y1), 1, 2, 3);
  uint8_t line[1024];
  x1 = c.Next(), y1 = c.Next();
  const uint16_t x2 = near(x1), y2 = near(y1);
  vesa::SaveLine(x1, y1, x2, y2, line, sizeof line);
  vesa::RestoreLine(x1, y1, x2, y2, line, sizeof line);

  // A block put at an x beyond MaxX + 1 walks rows of up to 65,535 words
  // (the clipping arithmetic wraps in 16 bits): correct, only slow, so one
  // put per input goes anywhere and the others near the screen.
  const uint32_t sizes[] = {0, 7, 8, 8 + 16 * 16 * 2, 8 + 16 * 16 * 4, 8 + 100};
  bool wildPut = true;
  for (uint32_t size : sizes) {
    HostBlock held(size);
    const uint16_t bx = c.Next(), by = c.Next();
    const uint16_t w = c.Next() & 1 ? 15 : c.Next() & 63, h = c.Next() & 1 ? 15 : c.Next() & 63;
    vesa::GetImage(bx, by, uint16_t(bx + w), uint16_t(by + h), held.block);
    // A capture may claim any BytesPerPixel (BytesPerScanLine div
    // XResolution); a rectangle then needs more than the 64 KB a 16-bit
    // block offset reaches, the offset wraps and the screen's bytes land
    // in the header, which may then claim 65,535 x 65,535 pixels. Putting
    // such a block back is correct but takes hours.
    if (uint32_t(vesa::BlockWidth(held.block)) * vesa::BlockHeight(held.block) > 64u * 64u) continue;
    const uint32_t onScreen = uint32_t(vesa::MaxX) + 2;  // x from 0 to MaxX + 1
    const uint16_t px = wildPut ? c.Next() : uint16_t(c.Next() % onScreen);
    vesa::PutImage(px, c.Next(), held.block);
    vesa::PutImageTransparent(uint16_t(c.Next() % onScreen), c.Next(), 0, held.block);
    wildPut = false;
  }
  vesa::DrawText(c.Next(), c.Next(), rt::ShortString("TEST HLS"), 63, 63, 63);
  vesa::DrawCharOpaque(c.Next(), c.Next(), uint8_t(c.Next()), 1, 1, 1, 0, 0, 0);
  vesa::SetDisplayStart(c.Next(), c.Next());
  vesa::DrawPage(uint8_t(c.Next() & 3));
  vesa::PutPixelRGB(c.Next(), c.Next(), 1, 1, 1);
  vesa::DrawPage(0);
  // Clearing is as slow as the area it covers; only areas a mode can have.
  if ((uint64_t(vesa::MaxX) + 1) * (uint64_t(vesa::MaxY) + 1) <= 2048u * 2048u) {
    vesa::ClearScreen(0, 0, 0);
  }
}

// Every picture the host makes of the screen: within the bounds, of the
// size it says, and (the window's direct frame) inside video memory --
// each line's first and last byte are read for the sanitizer to judge.
void MakePictures() {
  const machine::DisplayState display = machine::Display();
  machine::Picture picture;
  for (bool virtualArea : {false, true}) {
    host::ShotPicture(virtualArea, {vesa::PageOrigin, uint32_t{vesa::MaxX} + 1, uint32_t{vesa::MaxY} + 1}, picture);
    const uint32_t most = virtualArea ? host::kMaxVirtualShotSide : 0;
    if (uint32_t(picture.width) > std::max(machine::kMaxVisibleWidth, most) ||
        uint32_t(picture.height) > std::max(machine::kMaxVisibleHeight, most)) {
      fuzzing::Finding("a shot larger than a card shows");
    }
    if (picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
      fuzzing::Finding("a shot whose bytes do not match its size");
    }
  }
  const host::FrameSource source = host::ChooseFrameSource(display, machine::VideoMemoryBytes());
  if (const uint8_t* pixels = host::FramePixels(source, picture)) {
    volatile uint8_t sum = 0;
    const size_t lineBytes = source.direct ? size_t(source.width) * SDL_BYTESPERPIXEL(source.format)
                                           : size_t(source.width) * 3;
    for (int y = 0; y < source.height && lineBytes > 0; ++y) {
      const uint8_t* line = pixels + size_t(y) * size_t(source.pitch);
      sum = uint8_t(sum + line[0] + line[lineBytes - 1]);
    }
  }
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  machine::ScanOutRgba(width, height, rgba);
  if (uint32_t(width) > machine::kMaxVisibleWidth || uint32_t(height) > machine::kMaxVisibleHeight ||
      rgba.size() != size_t(width) * size_t(height) * 4) {
    fuzzing::Finding("a canvas frame larger than a card shows");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 3 + 3 * 512) return 0;
  std::vector<uint8_t> capture = Capture(data[0] % 3);
  for (size_t at = 3; at + 3 <= size; at += 3) {
    const size_t offset = size_t(data[at] | data[at + 1] << 8) % kCaptureBytes;
    capture[offset] = data[at + 2];
  }
  const std::string path = fuzzing::WriteScratchFile("adapter.bin", capture.data(), capture.size());

  machine::Settings settings;
  settings.adapter = path;
  settings.dataDir = fuzzing::ScratchDir();
  settings.fixedSeed = true;
  std::string error;
  // A capture is refused only for claiming more than a card has (memory,
  // visible size, line length), which bounds what every input allocates.
  if (!machine::CheckAdapter(path, error)) {
    if (error.find("a card") == std::string::npos) fuzzing::Finding("a capture of the right size refused");
    return 0;
  }
  fuzzing::PowerOnOrDie(settings);

  const uint16_t mode = data[1] % 29 == 28 ? 0x111 : uint16_t(0x100 + data[1] % 29);
  try {
    vesa::InitDriver();
    vesa::SetMode(mode, false);
    Coordinates c{uint32_t(data[2]) * 2654435761u};
    Draw(c);
    MakePictures();
    vesa::TextMode();
    MakePictures();
  } catch (const machine::ProgramEnd&) {
    // The driver uses no files or heap here; nothing should end it.
    fuzzing::Finding("the driver ended the program");
  }
  return 0;
}
