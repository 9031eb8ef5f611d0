// Adapter profiles: the answers of VBE functions 00h and 01h and the
// hardware geometry behind them, built in ("default", "truecolour32") or
// replayed from a file of captured answers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/emulated/devices.h"

namespace platform {
namespace {

constexpr uint32_t kWindowFunction = 0xC0004F05;  // C000h:4F05h
constexpr uint32_t kOemString = 0xC0000100;
constexpr uint32_t kModeList = 0xC0000140;
constexpr uint16_t kBuiltinMemoryUnits = 256;      // 16 MB
constexpr size_t kCaptureBytes = 2 + 512 + kVesaModeCount * (2 + 256);

enum Model : uint8_t { kText = 0, kPlanar = 3, kPacked = 4, kDirect = 6 };

struct ModeSpec {
  uint16_t width, height;  // pixels, or characters for text modes
  uint8_t bits;            // 4, 8, 15, 16, 24 (32 in truecolour32)
  Model model;
  uint8_t charHeight;
};

// The standard VESA modes 100h..11Bh.
constexpr ModeSpec kStandardModes[kVesaModeCount] = {
    {640, 400, 8, kPacked, 16},    {640, 480, 8, kPacked, 16},    {800, 600, 4, kPlanar, 16},
    {800, 600, 8, kPacked, 16},    {1024, 768, 4, kPlanar, 16},   {1024, 768, 8, kPacked, 16},
    {1280, 1024, 4, kPlanar, 16},  {1280, 1024, 8, kPacked, 16},  {80, 60, 4, kText, 8},
    {132, 25, 4, kText, 16},       {132, 43, 4, kText, 8},        {132, 50, 4, kText, 8},
    {132, 60, 4, kText, 8},        {320, 200, 15, kDirect, 8},    {320, 200, 16, kDirect, 8},
    {320, 200, 24, kDirect, 8},    {640, 480, 15, kDirect, 16},   {640, 480, 16, kDirect, 16},
    {640, 480, 24, kDirect, 16},   {800, 600, 15, kDirect, 16},   {800, 600, 16, kDirect, 16},
    {800, 600, 24, kDirect, 16},   {1024, 768, 15, kDirect, 16},  {1024, 768, 16, kDirect, 16},
    {1024, 768, 24, kDirect, 16},  {1280, 1024, 15, kDirect, 16}, {1280, 1024, 16, kDirect, 16},
    {1280, 1024, 24, kDirect, 16},
};

void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, uint16_t(v));
  Put16(at + 2, uint16_t(v >> 16));
}
uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t Get32(const uint8_t* at) { return Get16(at) | uint32_t(Get16(at + 2)) << 16; }

// Direct-colour fields: sizes and positions of red, green, blue, reserved.
struct Fields {
  uint8_t rs, rp, gs, gp, bs, bp, xs, xp;
};

Fields DirectFields(uint8_t bits) {
  switch (bits) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return {8, 0, 8, 8, 8, 16, 0, 0};   // bytes red, green, blue
    default: return {8, 16, 8, 8, 8, 0, 8, 24};  // 32: bytes blue, green, red, unused
  }
}

// A ModeInfoBlock as a VBE 1.2 BIOS fills it.
void FillModeInfo(const ModeSpec& spec, uint32_t memoryBytes, uint8_t* block) {
  const bool text = spec.model == kText;
  uint32_t lineBytes = 0;
  switch (spec.model) {
    case kText: lineBytes = spec.width * 2u; break;
    case kPlanar: lineBytes = spec.width / 8u; break;
    default: lineBytes = spec.width * ((spec.bits + 7u) / 8u); break;
  }
  const uint32_t screenBytes = lineBytes * spec.height;
  const uint32_t memory = text ? 32768 : memoryBytes;  // text pages live in the 32 KB at B800h
  uint32_t pages = screenBytes ? memory / screenBytes : 1;
  pages = pages == 0 ? 0 : std::min<uint32_t>(pages - 1, 255);

  Put16(block + 0, text ? 0x000F : 0x001B);  // supported, extended info, (BIOS output,) colour, graphics
  block[2] = 0x07;                          // window A exists, readable, writable
  block[3] = 0x00;                          // no window B
  Put16(block + 4, 64);                     // WinGranularity KB
  Put16(block + 6, 64);                     // WinSize KB
  Put16(block + 8, text ? 0xB800 : 0xA000);
  Put16(block + 10, 0);
  Put32(block + 12, kWindowFunction);
  Put16(block + 16, uint16_t(lineBytes));
  Put16(block + 18, spec.width);
  Put16(block + 20, spec.height);
  block[22] = 8;
  block[23] = spec.charHeight;
  block[24] = (spec.model == kPlanar || text) ? 4 : 1;
  block[25] = spec.bits;
  block[26] = 1;  // NumberOfBanks
  block[27] = spec.model;
  block[28] = 0;  // BankSize
  block[29] = uint8_t(pages);
  block[30] = 1;  // reserved, 1 in VBE 1.2
  if (spec.model == kDirect) {
    const Fields f = DirectFields(spec.bits);
    const uint8_t values[8] = {f.rs, f.rp, f.gs, f.gp, f.bs, f.bp, f.xs, f.xp};
    std::memcpy(block + 31, values, 8);
  }
}

void BuildBuiltin(bool trueColour32, AdapterProfile& profile) {
  profile = AdapterProfile{};
  profile.infoStatus = 0x004F;
  uint8_t* info = profile.info.data();
  std::memcpy(info, "VESA", 4);
  Put16(info + 4, 0x0200);
  Put32(info + 6, kOemString);
  Put32(info + 10, 0);  // fixed 6-bit DAC
  Put32(info + 14, kModeList);
  Put16(info + 18, kBuiltinMemoryUnits);
  profile.memoryBytes = kBuiltinMemoryUnits * 65536u;
  for (int k = 0; k < kVesaModeCount; ++k) {
    ModeSpec spec = kStandardModes[k];
    if (trueColour32 && spec.bits == 24) spec.bits = 32;
    profile.modeStatus[k] = 0x004F;
    FillModeInfo(spec, profile.memoryBytes, profile.modeInfo[k].data());
  }
  DeriveGeometry(profile);
}

std::string Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 15];
  return text;
}

// What the capture claims beyond a card of the era (see machine.h); empty
// when nothing.
std::string Overclaim(const AdapterProfile& profile) {
  const uint32_t units = Get16(profile.info.data() + 18);
  if (units > machine::kMaxAdapterMemoryUnits) {
    return "claims " + std::to_string(units / 16) + " MB of video memory (TotalMemory " + Hex(units, 4) +
           "h), more than the " + std::to_string(machine::kMaxAdapterMemoryUnits / 16) + " MB a card has";
  }
  for (int k = 0; k < kVesaModeCount; ++k) {
    const ModeGeometry& g = profile.modes[k];
    if (!g.settable) continue;
    uint64_t width = g.xResolution, height = g.yResolution;
    if (g.memoryModel == kText || !g.graphics) {
      width *= g.charWidth;
      height *= g.charHeight;
    }
    const std::string mode = "mode " + Hex(kFirstVesaMode + k, 3) + "h ";
    if (width > machine::kMaxVisibleWidth || height > machine::kMaxVisibleHeight) {
      return mode + "shows " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
             std::to_string(machine::kMaxVisibleWidth) + " x " + std::to_string(machine::kMaxVisibleHeight) +
             " a card shows";
    }
    if (g.bytesPerLine > machine::kMaxLineBytes) {
      return mode + "has " + std::to_string(g.bytesPerLine) + " bytes a scan line, more than the " +
             std::to_string(machine::kMaxLineBytes) + " a card has";
    }
  }
  return "";
}

bool ParseCapture(const std::vector<uint8_t>& data, AdapterProfile& profile,
                  std::string& error) {
  if (data.size() != kCaptureBytes) {
    error = std::to_string(data.size()) + " bytes, a capture of VBE answers has " + std::to_string(kCaptureBytes);
    return false;
  }
  profile = AdapterProfile{};
  profile.infoStatus = Get16(data.data());
  std::memcpy(profile.info.data(), data.data() + 2, 256);
  for (int k = 0; k < kVesaModeCount; ++k) {
    const uint8_t* entry = data.data() + 514 + 258 * k;
    profile.modeStatus[k] = Get16(entry);
    std::memcpy(profile.modeInfo[k].data(), entry + 2, 256);
  }
  profile.memoryBytes = Get16(profile.info.data() + 18) * 65536u;
  DeriveGeometry(profile);
  if (const std::string why = Overclaim(profile); !why.empty()) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace

void DeriveGeometry(AdapterProfile& profile) {
  for (int k = 0; k < kVesaModeCount; ++k) {
    const uint8_t* b = profile.modeInfo[k].data();
    ModeGeometry g;
    const uint16_t attributes = Get16(b);
    g.settable = profile.modeStatus[k] == 0x004F && (attributes & 1) != 0;
    g.graphics = (attributes & 0x10) != 0;
    g.windowB = (b[3] & 1) != 0;
    g.memoryModel = b[27];
    const uint16_t granularityKB = Get16(b + 4);
    g.granularity = (granularityKB ? granularityKB : 64) * 1024u;
    g.winFuncPtr = Get32(b + 12);
    g.bytesPerLine = Get16(b + 16);
    g.xResolution = Get16(b + 18);
    g.yResolution = Get16(b + 20);
    g.charWidth = b[22];
    g.charHeight = b[23];
    g.bitsPerPixel = b[25];
    if (g.bitsPerPixel == 16 && b[37] == 1) g.bitsPerPixel = 15;
    const bool planarOrText = !g.graphics || g.memoryModel == kText || g.memoryModel == kPlanar || g.bitsPerPixel < 8;
    g.pixelBytes = planarOrText ? 0 : uint8_t((g.bitsPerPixel + 7) / 8);
    if (g.memoryModel == kDirect) {
      g.redSize = b[31];
      g.redPos = b[32];
      g.greenSize = b[33];
      g.greenPos = b[34];
      g.blueSize = b[35];
      g.bluePos = b[36];
    }
    profile.modes[k] = g;
  }
}

bool LoadAdapterProfile(const std::string& adapter, const std::vector<uint8_t>* capture, AdapterProfile& profile,
                        std::string& error, std::vector<uint8_t>* bytesRead, machine::AdapterFault* fault) {
  if (fault) *fault = machine::AdapterFault::kNone;
  if (adapter == "default" && capture == nullptr) {
    BuildBuiltin(false, profile);
    return true;
  }
  if (adapter == "truecolour32" && capture == nullptr) {
    BuildBuiltin(true, profile);
    return true;
  }
  std::vector<uint8_t> read;
  if (capture == nullptr) {
    std::string why;
    switch (machine::ReadInputFile(adapter, kCaptureBytes, read, why)) {
      case machine::InputRead::kOk: break;
      case machine::InputRead::kTooLong:
        if (fault) *fault = machine::AdapterFault::kUnusable;
        error = "more than the " + std::to_string(kCaptureBytes) + " bytes a capture of VBE answers has";
        return false;
      case machine::InputRead::kCannotOpen:
        if (fault) *fault = machine::AdapterFault::kCannotRead;
        error = "not a built-in profile name, and cannot open input: " + why;
        return false;
    }
    capture = &read;
  }
  if (!ParseCapture(*capture, profile, error)) {
    if (fault) *fault = machine::AdapterFault::kUnusable;
    return false;
  }
  if (bytesRead) *bytesRead = *capture;
  return true;
}

}  // namespace platform
