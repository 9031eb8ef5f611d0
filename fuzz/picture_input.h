// The first byte of a picture-reader input: the mode the picture is drawn
// in, the loader's flags and the adapter; the rest is the file.
//
// The adapters are two captured BIOSes with little video memory, so that a
// mode change that clears it stays cheap: Cirrus (4 MB, 24-bit pixels of 3
// bytes that straddle bank ends, 16 KB window granularity) and DOSBox's S3
// (2 MB, 32-bit pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesa/modes.h"

namespace fuzzing {

struct PictureInput {
  uint16_t mode;
  bool setMode;
  bool skipZero;
  const uint8_t* file;
  size_t fileBytes;
};

// Mode 111h first (selector 0), then every other mode of the catalogue and
// text mode 03h, whose record is all zero.
constexpr uint16_t kPictureModes[] = {
    0x111, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108,
    0x109, 0x10A, 0x10B, 0x10C, 0x10D, 0x10E, 0x10F, 0x110, 0x112, 0x113,
    0x114, 0x115, 0x116, 0x117, 0x118, 0x119, 0x11A, 0x11B, 0x003,
};
constexpr size_t kPictureModeCount = sizeof kPictureModes / sizeof kPictureModes[0];

// Splits the input; false when it is empty. Powers the PC on when the
// adapter the input asks for is not the one running (the first time, too).
inline bool PreparePicture(const uint8_t* data, size_t size, PictureInput& input) {
  if (size == 0) return false;
  const uint8_t control = data[0];
  input.mode = kPictureModes[(control & 0x1F) % kPictureModeCount];
  input.skipZero = (control & 0x20) != 0;
  input.setMode = (control & 0x40) != 0;
  input.file = data + 1;
  input.fileBytes = size - 1;

  static int running = -1;  // 0 Cirrus, 1 DOSBox
  const int wanted = (control & 0x80) ? 1 : 0;
  if (running != wanted) {
    machine::Settings settings;
    settings.adapter = VbeCapture(wanted ? "dosbox-s3-2mb.bin" : "qemu-cirrus-4mb.bin");
    settings.dataDir = ScratchDir();
    settings.heapLimit = 64 * 1024;
    settings.fixedSeed = true;
    PowerOnOrDie(settings);
    vesa::InitDriver();
    running = wanted;
  }
  // Keep video memory: clearing it per input would cost more than the
  // picture. The mode's state is set afresh all the same.
  vesa::SetMode(input.mode, true);
  return true;
}

}  // namespace fuzzing
