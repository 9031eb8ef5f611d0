// The VESA mode catalogue and mode setting, the return to text mode and the
// driver's start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesa {

constexpr uint16_t kFirstMode = 0x100;
constexpr uint16_t kLastMode = 0x11B;
constexpr int kModeCount = kLastMode - kFirstMode + 1;  // 28

#pragma pack(push, 1)
// One mode: the first 40 bytes of the VBE ModeInfoBlock as function 01h
// gave them (BitsPerPixel 16 with RsvdMaskSize 1 stored as 15), then the
// values the driver derives from them.
struct ModeRecord {
  uint16_t ModeAttributes;
  uint8_t WinAAttributes;
  uint8_t WinBAttributes;
  uint16_t WinGranularity;
  uint16_t WinSize;
  uint16_t WinASegment;
  uint16_t WinBSegment;
  uint32_t WinFuncPtr;
  uint16_t BytesPerScanLine;
  uint16_t XResolution;
  uint16_t YResolution;
  uint8_t XCharSize;
  uint8_t YCharSize;
  uint8_t NumberOfPlanes;
  uint8_t BitsPerPixel;
  uint8_t NumberOfBanks;
  uint8_t MemoryModel;
  uint8_t BankSize;
  uint8_t NumberOfImagePages;
  uint8_t Reserved;
  uint8_t RedMaskSize;
  uint8_t RedFieldPosition;
  uint8_t GreenMaskSize;
  uint8_t GreenFieldPosition;
  uint8_t BlueMaskSize;
  uint8_t BlueFieldPosition;
  uint8_t RsvdMaskSize;
  uint8_t RsvdFieldPosition;
  uint8_t DirectColorModeInfo;
  // derived
  uint8_t RampProgrammable;
  uint8_t RsvdUsable;
  uint32_t ScreenKB;
  uint8_t Supported;
  uint8_t BiosOutput;
  uint8_t ColourMode;
  uint8_t GraphicsMode;
  uint8_t WinASupported, WinAReadable, WinAWritable;
  uint8_t WinBSupported, WinBReadable, WinBWritable;
  uint8_t BytesPerPixel;
};

// The controller information (the first 20 bytes of the VbeInfoBlock),
// video memory in KB, and one Present flag and record per mode 100h..11Bh.
struct ModeCatalogue {
  char VbeSignature[4];
  uint16_t VbeVersion;
  uint32_t OemStringPtr;
  uint8_t Capabilities[4];
  uint32_t VideoModePtr;
  uint16_t TotalMemory;
  uint16_t MemoryKB;
  uint8_t Present[kModeCount];
  ModeRecord Modes[kModeCount];

  // Indexed by mode number 100h..11Bh.
  uint8_t& PresentOf(uint16_t mode) { return Present[mode - kFirstMode]; }
  ModeRecord& ModeOf(uint16_t mode) { return Modes[mode - kFirstMode]; }
};
#pragma pack(pop)

static_assert(offsetof(ModeRecord, RampProgrammable) == 40);

extern ModeCatalogue Catalogue;

// The record of `mode` when it lies in 100h..11Bh; an all-zero record for
// any other number.
const ModeRecord& ModeInfo(uint16_t mode);

void InitDriver();
bool BuildCatalogue();
uint16_t FindBestMode(uint16_t width, uint16_t height, uint8_t minBits);
bool SetMode(uint16_t mode, bool keepMemory);
void TextMode();

}  // namespace vesa
