// The mode catalogue built from the VBE BIOS, the search for a mode,
// mode setting, the return to text mode and the driver's start-up.
#include "vesa/modes.h"

#include <cstring>

#include "platform/pc.h"
#include "vesa/font.h"
#include "vesa/framebuffer.h"

namespace vesa {

// Queries the video BIOS through interrupt 10h for the controller and for each mode 100h..11Bh,
// and keeps the answers in one shared catalogue. A mode set rebuilds that catalogue, copies the
// chosen record into the globals the drawing code reads, and then asks the BIOS to switch. The
// search only reads the catalogue, so it has to be built first, either at start-up or by an
// earlier mode set.
ModeCatalogue Catalogue{};

namespace {

constexpr uint8_t kVideoInterrupt = 0x10;
// AL = 4Fh means the VBE function is supported and AH = 0 that it succeeded, so comparing the
// whole of AX tests both.
constexpr uint16_t kVbeSuccess = 0x004F;
constexpr size_t kControllerFields = 20;  // VbeSignature .. TotalMemory
constexpr size_t kModeInfoFields = 40;    // ModeAttributes .. DirectColorModeInfo

const ModeRecord kEmptyRecord{};

uint8_t Bit(unsigned value, unsigned bit) { return uint8_t((value >> bit) & 1); }

// The largest value a colour field can hold: 5 bits give 31, 6 give 63, 0 gives 0, and 8 or more
// give 255.
uint8_t FieldMax(uint8_t maskSize) {
  return maskSize >= 8 ? uint8_t(0xFF) : uint8_t((1u << maskSize) - 1);
}

// Window positions per 64 KB bank for a window granularity in KB.
uint16_t BankStepFor(uint16_t granularityKB) {
  // The zero test must come before the remainder, which would otherwise divide by zero. A
  // granularity of 4 KB gives 16 positions per bank; 64 KB gives 1.
  if (granularityKB == 0 || granularityKB >= 64 || 64 % granularityKB != 0) return 1;
  return uint16_t(64 / granularityKB);
}

void FillRecord(ModeRecord& record, const uint8_t* info) {
  record = ModeRecord{};
  // This relies on the packed layout: the first derived field sits at offset 40, exactly where the
  // copy ends.
  std::memcpy(&record, info, kModeInfoFields);
  record.RampProgrammable = Bit(record.DirectColorModeInfo, 0);
  record.RsvdUsable = Bit(record.DirectColorModeInfo, 1);
  // Widened to 32 bits before multiplying; 640 bytes by 480 lines is 307200, stored as 300 KB.
  record.ScreenKB = (uint32_t(record.BytesPerScanLine) * record.YResolution) >> 10;
  record.Supported = Bit(record.ModeAttributes, 0);
  record.BiosOutput = Bit(record.ModeAttributes, 2);
  record.ColourMode = Bit(record.ModeAttributes, 3);
  record.GraphicsMode = Bit(record.ModeAttributes, 4);
  record.WinASupported = Bit(record.WinAAttributes, 0);
  record.WinAReadable = Bit(record.WinAAttributes, 1);
  record.WinAWritable = Bit(record.WinAAttributes, 2);
  record.WinBSupported = Bit(record.WinBAttributes, 0);
  record.WinBReadable = Bit(record.WinBAttributes, 1);
  record.WinBWritable = Bit(record.WinBAttributes, 2);
  // A BIOS without the optional resolution fields reports width 0.
  record.BytesPerPixel =
      record.XResolution == 0 ? 0 : uint8_t(record.BytesPerScanLine / record.XResolution);
  if (record.BitsPerPixel == 16 && record.RsvdMaskSize == 1) record.BitsPerPixel = 15;
}

}  // namespace

const ModeRecord& ModeInfo(uint16_t mode) {
  // ModeOf indexes without a range check, so numbers outside the catalogue must stop here.
  if (mode < kFirstMode || mode > kLastMode) return kEmptyRecord;
  return Catalogue.ModeOf(mode);
}

bool BuildCatalogue() {
  // VBE 2.0 and later BIOSes may fill 512 bytes; room for that.
  uint8_t controller[512] = {};
  pc::Registers regs;
  regs.ax = 0x4F00;
  regs.buffer = controller;
  pc::Intr(kVideoInterrupt, regs);
  std::memcpy(&Catalogue, controller, kControllerFields);
  const bool answered =
      regs.ax == kVbeSuccess && std::memcmp(Catalogue.VbeSignature, "VESA", 4) == 0;
  // TotalMemory counts 64 KB blocks, so 16 blocks become 1024 KB.
  Catalogue.MemoryKB = uint16_t(Catalogue.TotalMemory * 64u);

  for (uint16_t mode = kFirstMode; mode <= kLastMode; ++mode) {
    // Zeroed anew for each mode, so a field the BIOS leaves unwritten reads as 0 and not as the
    // previous mode's value.
    uint8_t info[256] = {};
    pc::Registers modeRegs;
    modeRegs.ax = 0x4F01;
    modeRegs.cx = mode;
    modeRegs.buffer = info;
    pc::Intr(kVideoInterrupt, modeRegs);
    ModeRecord& record = Catalogue.ModeOf(mode);
    if (modeRegs.ax != kVbeSuccess) {
      // Rebuilding must also wipe a record left by an earlier build.
      record = ModeRecord{};
      Catalogue.PresentOf(mode) = 0;
      continue;
    }
    FillRecord(record, info);
    Catalogue.PresentOf(mode) = record.Supported;
    // The last described mode decides; window A wins over window B.
    WriteWindow = 0xFFFF;
    if (record.WinBWritable) WriteWindow = 1;
    if (record.WinAWritable) WriteWindow = 0;
  }
  return answered;
}

uint16_t FindBestMode(uint16_t width, uint16_t height, uint8_t minBits) {
  uint16_t best = 0;
  uint16_t bestDX = 65535;
  uint16_t bestDY = 65535;
  for (uint16_t mode = kFirstMode; mode <= kLastMode; ++mode) {
    const ModeRecord& record = Catalogue.ModeOf(mode);
    // Modes the BIOS refused have 0 bits, so any minBits above 0 skips them.
    if (record.BitsPerPixel < minBits) continue;
    const uint16_t dx = uint16_t(record.XResolution > width ? record.XResolution - width
                                                            : width - record.XResolution);
    const uint16_t dy = uint16_t(record.YResolution > height ? record.YResolution - height
                                                             : height - record.YResolution);
    // Both distances must shrink, so ties keep the lower mode number. For 800x600, 640x480 scores
    // 160 and 120; a later 1024x768 at 224 and 168 loses, while 800x600 at 0 and 0 wins. With no
    // candidate the result is 0.
    if (dx < bestDX && dy < bestDY) {
      best = mode;
      bestDX = dx;
      bestDY = dy;
    }
  }
  return best;
}

bool SetMode(uint16_t mode, bool keepMemory) {
  BuildCatalogue();
  CurrentMode = mode;
  CurrentBank = 0;
  DisplayX = 0;
  DisplayY = 0;
  const ModeRecord& record = ModeInfo(mode);
  WindowFunction = record.WinFuncPtr;
  LineBytes = record.BytesPerScanLine;
  MaxX = uint16_t(record.XResolution - 1);
  MaxY = uint16_t(record.YResolution - 1);
  XRes = record.XResolution;
  YRes = record.YResolution;
  ModeBits = record.BitsPerPixel;
  PixelBytes = record.BytesPerPixel;
  RedMax = FieldMax(record.RedMaskSize);
  GreenMax = FieldMax(record.GreenMaskSize);
  BlueMax = FieldMax(record.BlueMaskSize);
  BankStep = BankStepFor(record.WinGranularity);

  pc::Registers regs;
  regs.ax = 0x4F02;
  // Bit 15 asks the BIOS to leave display memory uncleared: 101h is sent as 8101h.
  regs.bx = uint16_t(keepMemory ? mode | 0x8000 : mode);
  pc::Intr(kVideoInterrupt, regs);
  return regs.ax == kVbeSuccess;
}

void TextMode() {
  pc::Registers regs;
  // AH = 0 is the standard BIOS mode set and AL = 3 the 80x25 colour text mode; the drawing
  // globals keep their graphics values.
  regs.ax = 0x0003;
  pc::Intr(kVideoInterrupt, regs);
}

void InitDriver() {
  PageOrigin = 0;
  LoadAdapterFont();
  BuildCatalogue();
}

}  // namespace vesa
