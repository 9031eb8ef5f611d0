// The video adapter: video memory and the A000h window, the VGA sequencer,
// graphics controller, DAC and status registers, and the video BIOS
// (int 10h with the VBE functions, and the far window function).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define TANKFIELD_PAGE_MAPPING 1
#endif

#include "platform/emulated/devices.h"

namespace platform {

VideoState video;

void ZeroedBytes::Allocate(size_t bytes) {
  Release();
  if (bytes == 0) return;
#ifdef TANKFIELD_PAGE_MAPPING
  // On a 2 MB boundary, with large pages where the system offers them: the
  // first drawing of a screen then takes a page fault per 2 MB, not per 4 KB.
  constexpr size_t kLarge = size_t(2) << 20;
  if (bytes < kLarge) {
    // Too small for a large page: where the system puts it.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<uint8_t*>(p);
    mapped_ = true;
    size_ = bytes;
    return;
  }
  void* p = mmap(nullptr, bytes + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  uint8_t* const start = static_cast<uint8_t*>(p);
  uint8_t* const aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kLarge - 1) & ~(kLarge - 1));
  if (aligned > start) munmap(start, size_t(aligned - start));
  // The reservation past the block, from the page after its last byte.
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  uint8_t* const tail = aligned + (bytes + page - 1) / page * page;
  if (tail < start + bytes + kLarge) munmap(tail, size_t(start + bytes + kLarge - tail));
#ifdef MADV_HUGEPAGE
  madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
  bytes_ = aligned;
  mapped_ = true;
#else
  bytes_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (bytes_ == nullptr) throw std::bad_alloc();
#endif
  size_ = bytes;
}

void ZeroedBytes::Release() {
#ifdef TANKFIELD_PAGE_MAPPING
  if (mapped_) munmap(bytes_, size_);
#endif
  if (!mapped_) std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

void ZeroedBytes::Zero(size_t from, size_t to) {
  to = std::min(to, size_);
  if (from >= to) return;
#ifdef TANKFIELD_PAGE_MAPPING
  // A private anonymous page given back reads as zero again; only the
  // partial pages at the ends are written.
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t first = (from + page - 1) / page * page, last = to / page * page;
  if (mapped_ && first < last && madvise(bytes_ + first, last - first, MADV_DONTNEED) == 0) {
    std::memset(bytes_ + from, 0, first - from);
    std::memset(bytes_ + last, 0, to - last);
    return;
  }
#endif
  std::memset(bytes_ + from, 0, to - from);
}

namespace {

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;
constexpr uint16_t kVbeInvalidNow = 0x024F;

// Sequencer and graphics controller in the 80 x 25 colour text mode.
constexpr std::array<uint8_t, 8> kTextSequencer = {0x03, 0x00, 0x03, 0x00, 0x03, 0, 0, 0};
constexpr std::array<uint8_t, 16> kTextGraphics = {0, 0, 0, 0, 0x00, 0x10, 0x0E, 0x00, 0xFF};
// ... and in the VESA graphics modes (chained, A000h 64 KB).
constexpr std::array<uint8_t, 8> kGraphicsSequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
constexpr std::array<uint8_t, 16> kGraphicsGraphics = {0, 0, 0, 0, 0x00, 0x40, 0x05, 0x0F, 0xFF};

uint8_t Low(uint16_t v) { return uint8_t(v); }
uint8_t High(uint16_t v) { return uint8_t(v >> 8); }

// Plane 2 shows at A000h while the registers hold the font loader's values.
bool CharacterGeneratorMapped() {
  return video.sequencer[2] == 0x04 && (video.sequencer[4] & 0x04) != 0 && video.graphics[4] == 0x02 &&
         (video.graphics[5] & 0x10) == 0 && ((video.graphics[6] >> 2) & 3) == 1;
}

// What plane 2 holds: all zero (just mapped), exactly the ROM font, or
// anything (a program or the host may have written it since).
enum class Plane2 { kZero, kFont, kAny };
Plane2 plane2 = Plane2::kAny;

uint8_t* Unmapped() {
  if (video.unmapped.size() != kWindowBytes + kWindowGuard) {
    video.unmapped.assign(kWindowBytes + kWindowGuard, 0xFF);
  } else {
    std::memset(video.unmapped.data(), 0xFF, video.unmapped.size());
  }
  return video.unmapped.data();
}

// Points the window at whatever the adapter maps at A000h now.
void MapWindow() {
  if (CharacterGeneratorMapped()) {
    plane2 = Plane2::kAny;  // the program may write it through the window
    pc::detail::window = video.plane2.data();
    return;
  }
  const ModeGeometry* mode = CurrentMode();
  if (mode == nullptr) {
    pc::detail::window = Unmapped();
    return;
  }
  const uint64_t base = uint64_t(video.windowPosition) * mode->granularity;
  if (base >= video.installed) {
    pc::detail::window = Unmapped();
    return;
  }
  // The part of the window past the installed memory reads FFh; writes
  // there land in the slack and are wiped at the next move.
  const uint64_t end = base + kWindowBytes + kWindowGuard;
  if (end > video.installed) std::memset(video.memory.data() + video.installed, 0xFF, end - video.installed);
  video.dirty = uint32_t(std::max<uint64_t>(video.dirty, std::min<uint64_t>(end, video.installed)));
  pc::detail::window = video.memory.data() + base;
}

// Zero the installed video memory. Only the part a window has reached can
// hold anything else, unless the host holds the memory: then the rest goes
// back to the system, which costs what of it was ever written.
void ClearVideoMemory() {
  std::memset(video.memory.data(), 0, video.dirty);
  if (video.handedOut) video.memory.Zero(video.dirty, video.installed);
  video.dirty = 0;
}

// The ROM font into plane 2: 32 bytes a character, the first 16 its rows,
// the rest zero. A plane just mapped reads zero already: then only the
// pages the glyphs lie in are written. A plane nothing could write since
// the last load holds the font already.
void LoadFont() {
  if (plane2 == Plane2::kFont) return;
  // Written pages go back to the system (they read zero again), so the
  // glyphs' pages are the only ones touched.
  if (plane2 == Plane2::kAny) video.plane2.Zero(0, video.plane2.size());
  for (int c = 0; c < 256; ++c) std::memcpy(video.plane2.data() + c * 32, &kFont8x16[c * 16], 16);
  plane2 = Plane2::kFont;
}

void SetTextMode(bool clear) {
  video.textMode = true;
  video.modeIndex = -1;
  if (clear) video.text.fill(0x0720);
  video.sequencer = kTextSequencer;
  video.graphics = kTextGraphics;
  video.sequencerIndex = video.graphicsIndex = 0;
  video.blockSpecifier = 0;
  std::memcpy(video.dac.data(), kDefaultDac, sizeof kDefaultDac);
  video.lineBytes = kTextColumns * 2;
  video.startX = video.startY = 0;
  video.windowPosition = 0;
  LoadFont();
  MapWindow();
}

void WriteBlock(void* buffer, const uint8_t* data, size_t bytes) {
  if (buffer != nullptr) std::memcpy(buffer, data, bytes);
}

// ------------------------------------------------------------ VBE functions

void ControllerInfo(pc::Registers& regs) {
  WriteBlock(regs.buffer, video.profile.info.data(), 256);
  regs.ax = video.profile.infoStatus;
}

void ModeInfo(pc::Registers& regs) {
  const int k = int(regs.cx & 0x3FFF) - kFirstVesaMode;
  if (k < 0 || k >= kVesaModeCount) {
    regs.ax = kVbeFailed;
    return;
  }
  WriteBlock(regs.buffer, video.profile.modeInfo[k].data(), 256);
  regs.ax = video.profile.modeStatus[k];
}

void SetVbeMode(pc::Registers& regs) {
  const bool keepMemory = (regs.bx & 0x8000) != 0;
  const uint16_t number = regs.bx & 0x7FFF;
  if (number == 0x03) {  // a standard VGA mode through VBE
    SetTextMode(!keepMemory);
    regs.ax = kVbeOk;
    return;
  }
  const int k = int(number) - kFirstVesaMode;  // bit 14 (linear frame buffer) is never offered
  if (k < 0 || k >= kVesaModeCount || !video.profile.modes[k].settable) {
    regs.ax = kVbeFailed;
    return;
  }
  const ModeGeometry& mode = video.profile.modes[k];
  video.textMode = false;
  video.modeIndex = k;
  if (!keepMemory) ClearVideoMemory();
  video.sequencer = kGraphicsSequencer;
  video.graphics = kGraphicsGraphics;
  video.sequencerIndex = video.graphicsIndex = 0;
  std::memcpy(video.dac.data(), kDefaultDac, sizeof kDefaultDac);
  video.lineBytes = mode.bytesPerLine;
  video.startX = video.startY = 0;
  video.windowPosition = 0;
  MapWindow();
  regs.ax = kVbeOk;
}

void CurrentVbeMode(pc::Registers& regs) {
  regs.bx = video.modeIndex < 0 ? 0x03 : uint16_t(kFirstVesaMode + video.modeIndex);
  regs.ax = kVbeOk;
}

// Function 05h, through int 10h or the far entry.
void WindowControl(pc::Registers& regs) {
  ++video.windowMoves;
  const ModeGeometry* mode = CurrentMode();
  const uint8_t window = Low(regs.bx);
  const bool exists = mode != nullptr && (window == 0 || (window == 1 && mode->windowB));
  if (!exists) {
    regs.ax = kVbeFailed;
    return;
  }
  switch (High(regs.bx)) {
    case 0x00:
      // Windows A and B share the one A000h window here.
      video.windowPosition = regs.dx;
      MapWindow();
      regs.ax = kVbeOk;
      break;
    case 0x01:
      regs.dx = uint16_t(video.windowPosition);
      regs.ax = kVbeOk;
      break;
    default: regs.ax = kVbeFailed; break;
  }
}

uint32_t LinePixels(const ModeGeometry& mode, uint32_t bytes) {
  return mode.pixelBytes ? bytes / mode.pixelBytes : bytes * 8;
}

void DescribeLine(const ModeGeometry& mode, pc::Registers& regs) {
  regs.bx = uint16_t(video.lineBytes);
  regs.cx = uint16_t(LinePixels(mode, video.lineBytes));
  regs.dx = uint16_t(std::min<uint32_t>(video.lineBytes ? video.installed / video.lineBytes : 0, 65535));
}

// The longest logical line the mode can take: one 16-bit byte count at
// most, and room for a whole visible screen in the installed memory; in
// whole pixels.
uint32_t LongestLine(const ModeGeometry& mode) {
  uint32_t bytes = std::min<uint32_t>(65535, video.installed / std::max<uint32_t>(mode.yResolution, 1));
  if (mode.pixelBytes) bytes -= bytes % mode.pixelBytes;
  return bytes;
}

void SetLineBytes(const ModeGeometry& mode, uint32_t bytes, pc::Registers& regs) {
  if (bytes == 0 || bytes > LongestLine(mode)) {
    DescribeLine(mode, regs);
    regs.ax = kVbeInvalidNow;
    return;
  }
  video.lineBytes = bytes;
  DescribeLine(mode, regs);
  regs.ax = kVbeOk;
}

// VBE 2.0 added the line length in bytes and the maximum (BL = 02h, 03h).
bool VbeTwo() { return (video.profile.info[4] | video.profile.info[5] << 8) >= 0x0200; }

void LogicalScanLine(pc::Registers& regs) {
  const ModeGeometry* mode = CurrentMode();
  if (mode == nullptr || mode->memoryModel == 0) {
    regs.ax = kVbeFailed;
    return;
  }
  switch (Low(regs.bx)) {
    case 0x00:  // set in pixels
      SetLineBytes(*mode, mode->pixelBytes ? uint32_t(regs.cx) * mode->pixelBytes : regs.cx / 8u, regs);
      return;
    case 0x01:
      DescribeLine(*mode, regs);
      regs.ax = kVbeOk;
      return;
    case 0x02: {  // set in bytes, widened to whole pixels
      if (!VbeTwo()) break;
      uint32_t bytes = regs.cx;
      if (mode->pixelBytes) bytes = (bytes + mode->pixelBytes - 1) / mode->pixelBytes * mode->pixelBytes;
      SetLineBytes(*mode, bytes, regs);
      return;
    }
    case 0x03: {  // the maximum
      if (!VbeTwo()) break;
      const uint32_t bytes = LongestLine(*mode);
      regs.bx = uint16_t(bytes);
      regs.cx = uint16_t(LinePixels(*mode, bytes));
      regs.dx = uint16_t(std::min<uint32_t>(bytes ? video.installed / bytes : 0, 65535));
      regs.ax = kVbeOk;
      return;
    }
    default: break;
  }
  regs.ax = kVbeFailed;
}

void DisplayStart(pc::Registers& regs) {
  if (CurrentMode() == nullptr) {
    regs.ax = kVbeFailed;
    return;
  }
  switch (Low(regs.bx)) {
    case 0x00:
    case 0x80:
      video.startX = regs.cx;
      video.startY = regs.dx;
      regs.ax = kVbeOk;
      return;
    case 0x01:
      regs.bx = 0;
      regs.cx = uint16_t(video.startX);
      regs.dx = uint16_t(video.startY);
      regs.ax = kVbeOk;
      return;
    default: regs.ax = kVbeFailed; return;
  }
}

void Vbe(pc::Registers& regs) {
  switch (Low(regs.ax)) {
    case 0x00: ControllerInfo(regs); break;
    case 0x01: ModeInfo(regs); break;
    case 0x02: SetVbeMode(regs); break;
    case 0x03: CurrentVbeMode(regs); break;
    case 0x05:
      ++video.windowInterruptCalls;
      WindowControl(regs);
      break;
    case 0x06: LogicalScanLine(regs); break;
    case 0x07: DisplayStart(regs); break;
    default: break;  // AL stays unlike 4Fh: function not supported
  }
}

// ------------------------------------------------------------ DAC functions

void Palette(pc::Registers& regs) {
  uint8_t* dac = video.dac.data();
  switch (Low(regs.ax)) {
    case 0x10: {  // set one register
      uint8_t* entry = dac + 3 * Low(regs.bx);
      entry[0] = High(regs.dx) & 63;
      entry[1] = High(regs.cx) & 63;
      entry[2] = Low(regs.cx) & 63;
      break;
    }
    case 0x12:  // set a block
      if (regs.buffer == nullptr) break;
      for (uint32_t i = 0; i < regs.cx; ++i) {
        const uint8_t* from = static_cast<const uint8_t*>(regs.buffer) + 3 * i;
        uint8_t* entry = dac + 3 * ((regs.bx + i) & 255);
        for (int c = 0; c < 3; ++c) entry[c] = from[c] & 63;
      }
      break;
    case 0x15: {  // read one register
      const uint8_t* entry = dac + 3 * Low(regs.bx);
      regs.dx = uint16_t((regs.dx & 0x00FF) | entry[0] << 8);
      regs.cx = uint16_t(entry[1] << 8 | entry[2]);
      break;
    }
    case 0x17:  // read a block
      if (regs.buffer == nullptr) break;
      for (uint32_t i = 0; i < regs.cx; ++i) {
        std::memcpy(static_cast<uint8_t*>(regs.buffer) + 3 * i, dac + 3 * ((regs.bx + i) & 255), 3);
      }
      break;
    default: break;
  }
}

machine::ModeSetHook modeSetHook = nullptr;

}  // namespace

const ModeGeometry* CurrentMode() {
  return video.modeIndex < 0 ? nullptr : &video.profile.modes[video.modeIndex];
}

void VideoPowerOn(const AdapterProfile& profile) {
  video.profile = profile;
  video.installed = profile.memoryBytes;
  const size_t bytes = size_t(video.installed) + kWindowBytes + kWindowGuard;
  if (video.memory.size() == bytes) {
    ClearVideoMemory();
    std::fill(video.memory.data() + video.installed, video.memory.data() + bytes, 0);
  } else {
    video.memory.Allocate(bytes);
    video.dirty = 0;
  }
  video.handedOut = false;
  if (video.plane2.size() != kWindowBytes + kWindowGuard) {
    video.plane2.Allocate(kWindowBytes + kWindowGuard);
    plane2 = Plane2::kZero;
  }
  video.dacReadIndex = video.dacWriteIndex = video.dacComponent = 0;
  video.windowMoves = video.windowInterruptCalls = 0;
  SetTextMode(true);
}

void VideoInterrupt(pc::Registers& regs) {
  const bool modeSet = High(regs.ax) == 0x00 || regs.ax == 0x4F02;
  if (modeSet && modeSetHook != nullptr) modeSetHook({video.memory.data(), video.installed});
  switch (High(regs.ax)) {
    case 0x00:
      if ((Low(regs.ax) & 0x7F) == 0x03) SetTextMode((Low(regs.ax) & 0x80) == 0);
      break;
    case 0x10: Palette(regs); break;
    case 0x11:
      if (Low(regs.ax) == 0x03) video.blockSpecifier = Low(regs.bx);
      break;
    case 0x4F: Vbe(regs); break;
    default: break;
  }
}

bool VideoFarCall(uint32_t address, pc::Registers& regs) {
  if (address == 0) return false;
  for (const ModeGeometry& mode : video.profile.modes) {
    if (mode.settable && mode.winFuncPtr == address) {
      WindowControl(regs);
      // SeaVGABIOS's entry begins with cli and ends with lret.
      if (video.profile.windowFunctionMasksInterrupts) SetInterruptFlag(false);
      return true;
    }
  }
  return false;
}

uint8_t VgaPortIn(uint16_t port) {
  switch (port) {
    case 0x3C4: return video.sequencerIndex;
    case 0x3C5: return video.sequencer[video.sequencerIndex & 7];
    case 0x3CE: return video.graphicsIndex;
    case 0x3CF: return video.graphics[video.graphicsIndex & 15];
    case 0x3C6: return 0xFF;  // pixel mask
    case 0x3C8: return video.dacWriteIndex;
    case 0x3C9: {
      const uint8_t v = video.dac[3 * video.dacReadIndex + video.dacComponent];
      if (++video.dacComponent == 3) {
        video.dacComponent = 0;
        ++video.dacReadIndex;
      }
      return v;
    }
    case 0x3DA: return InVerticalRetrace() ? 0x09 : 0x00;  // vertical retrace, display disabled
    default: return 0xFF;
  }
}

void VgaPortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4: video.sequencerIndex = value; break;
    case 0x3C5: {
      // Only the character generator's mapping depends on these registers:
      // the window moves when it comes or goes, not at every write.
      const bool wasMapped = CharacterGeneratorMapped();
      video.sequencer[video.sequencerIndex & 7] = value;
      if (CharacterGeneratorMapped() != wasMapped) MapWindow();
      break;
    }
    case 0x3CE: video.graphicsIndex = value; break;
    case 0x3CF: {
      const bool wasMapped = CharacterGeneratorMapped();
      video.graphics[video.graphicsIndex & 15] = value;
      if (CharacterGeneratorMapped() != wasMapped) MapWindow();
      break;
    }
    case 0x3C7:
      video.dacReadIndex = value;
      video.dacComponent = 0;
      break;
    case 0x3C8:
      video.dacWriteIndex = value;
      video.dacComponent = 0;
      break;
    case 0x3C9:
      video.dac[3 * video.dacWriteIndex + video.dacComponent] = value & 63;
      if (++video.dacComponent == 3) {
        video.dacComponent = 0;
        ++video.dacWriteIndex;
      }
      break;
    default: break;
  }
}

}  // namespace platform

namespace machine {
void SetModeSetHook(ModeSetHook hook) { platform::modeSetHook = hook; }
}  // namespace machine

namespace pc::detail {
uint8_t* window = nullptr;
}  // namespace pc::detail
