// The video BIOS's VBE functions on the built-in profiles and on replayed
// captures of real BIOSes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

using Block = std::array<uint8_t, 256>;

pc::Registers Vbe(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, void* buffer = nullptr) {
  pc::Registers regs;
  regs.ax = uint16_t(0x4F00 | function);
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.buffer = buffer;
  pc::Intr(0x10, regs);
  return regs;
}

uint16_t Word(const Block& b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Long(const Block& b, int at) { return Word(b, at) | uint32_t(Word(b, at + 2)) << 16; }

Block ModeInfo(uint16_t mode, uint16_t* status = nullptr) {
  Block b{};
  const pc::Registers r = Vbe(0x01, 0, mode, 0, b.data());
  if (status) *status = r.ax;
  return b;
}

std::vector<uint8_t> ReadCapture(const std::string& name) {
  std::ifstream file(testing_support::VbeCapture(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

machine::Settings Adapter(const std::string& adapter) {
  machine::Settings s;
  s.adapter = adapter;
  return s;
}

const char* const kCaptures[] = {"qemu-stdvga-16mb.bin", "qemu-cirrus-4mb.bin", "dosbox-s3-2mb.bin"};

TEST(VbeReplay, AnswersExactlyTheCapturedStatusAndBytes) {
  for (const char* name : kCaptures) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> capture = ReadCapture(name);
    ASSERT_EQ(capture.size(), 7738u);
    testing_support::PowerOn(Adapter(testing_support::VbeCapture(name)));

    Block info;
    info.fill(0xEE);
    EXPECT_EQ(Vbe(0x00, 0, 0, 0, info.data()).ax, capture[0] | capture[1] << 8);
    EXPECT_EQ(0, std::memcmp(info.data(), capture.data() + 2, 256));
    EXPECT_EQ(machine::VideoMemory().size(), size_t(capture[20] | capture[21] << 8) * 65536);

    for (int k = 0; k < 28; ++k) {
      SCOPED_TRACE(k);
      const uint8_t* entry = capture.data() + 514 + 258 * k;
      Block block;
      block.fill(0xEE);
      const pc::Registers r = Vbe(0x01, 0, uint16_t(0x100 + k), 0, block.data());
      EXPECT_EQ(r.ax, entry[0] | entry[1] << 8);
      EXPECT_EQ(0, std::memcmp(block.data(), entry + 2, 256));
    }
  }
}

TEST(VbeReplay, RefusesFilesThatAreNoCapture) {
  std::string error;
  EXPECT_FALSE(machine::CheckAdapter("no-such-adapter-file.bin", error));
  EXPECT_FALSE(error.empty());
  // A file of the wrong size: this test's own source.
  error.clear();
  EXPECT_FALSE(machine::PowerOn(Adapter(testing_support::SourceDir() + "/tests/platform_vbe_test.cpp"), error));
  EXPECT_NE(error.find("7738"), std::string::npos) << error;
  EXPECT_TRUE(machine::CheckAdapter("default", error));
  EXPECT_TRUE(machine::CheckAdapter("truecolour32", error));
}

TEST(VbeDefault, ControllerInfoAnd16MegabytesOfMemory) {
  testing_support::PowerOn();
  Block info{};
  EXPECT_EQ(Vbe(0x00, 0, 0, 0, info.data()).ax, 0x004F);
  EXPECT_EQ(0, std::memcmp(info.data(), "VESA", 4));
  EXPECT_GE(Word(info, 4), 0x0102);
  EXPECT_EQ(Word(info, 18), 256);
  EXPECT_EQ(machine::VideoMemory().size(), 16u << 20);
}

TEST(VbeDefault, Mode111hBlock) {
  testing_support::PowerOn();
  uint16_t status = 0;
  const Block b = ModeInfo(0x111, &status);
  EXPECT_EQ(status, 0x004F);
  EXPECT_EQ(Word(b, 0) & 0x19, 0x19);  // supported, colour, graphics
  EXPECT_EQ(b[2], 0x07);
  EXPECT_EQ(b[3], 0x00);
  EXPECT_EQ(Word(b, 4), 64);
  EXPECT_EQ(Word(b, 6), 64);
  EXPECT_EQ(Word(b, 8), 0xA000);
  EXPECT_EQ(Long(b, 12) >> 16, 0xC000u);
  EXPECT_EQ(Word(b, 16), 1280);
  EXPECT_EQ(Word(b, 18), 640);
  EXPECT_EQ(Word(b, 20), 480);
  EXPECT_EQ(b[24], 1);   // planes
  EXPECT_EQ(b[25], 16);  // bits per pixel
  EXPECT_EQ(b[27], 6);   // direct colour
  EXPECT_EQ(b[29], 16 * 1024 * 1024 / (1280 * 480) - 1);
  const uint8_t fields[8] = {5, 11, 6, 5, 5, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&b[31], fields, 8));
}

struct DirectModeCase {
  const char* adapter;
  uint16_t mode;
  uint8_t bits;
  uint16_t lineBytes;
  uint8_t fields[8];  // red size, position, green, blue, reserved
};

TEST(VbeDefault, DirectColourFieldLayouts) {
  const DirectModeCase cases[] = {
      {"default", 0x10D, 15, 640, {5, 10, 5, 5, 5, 0, 1, 15}},
      {"default", 0x110, 15, 1280, {5, 10, 5, 5, 5, 0, 1, 15}},
      {"default", 0x10F, 24, 960, {8, 0, 8, 8, 8, 16, 0, 0}},
      {"default", 0x112, 24, 1920, {8, 0, 8, 8, 8, 16, 0, 0}},
      {"default", 0x11B, 24, 3840, {8, 0, 8, 8, 8, 16, 0, 0}},
      {"truecolour32", 0x112, 32, 2560, {8, 16, 8, 8, 8, 0, 8, 24}},
      {"truecolour32", 0x118, 32, 4096, {8, 16, 8, 8, 8, 0, 8, 24}},
      {"truecolour32", 0x111, 16, 1280, {5, 11, 6, 5, 5, 0, 0, 0}},
  };
  for (const DirectModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.mode));
    testing_support::PowerOn(Adapter(c.adapter));
    const Block b = ModeInfo(c.mode);
    EXPECT_EQ(b[25], c.bits);
    EXPECT_EQ(Word(b, 16), c.lineBytes);
    EXPECT_EQ(0, std::memcmp(&b[31], c.fields, 8));
    EXPECT_GE(b[29], 1) << "a second page fits";
  }
}

TEST(VbeDefault, EveryStandardModeIsDescribedAndOthersRefused) {
  testing_support::PowerOn();
  for (uint16_t mode = 0x100; mode <= 0x11B; ++mode) {
    uint16_t status = 0;
    const Block b = ModeInfo(mode, &status);
    EXPECT_EQ(status, 0x004F) << mode;
    const bool text = mode >= 0x108 && mode <= 0x10C;
    EXPECT_EQ((Word(b, 0) & 0x10) != 0, !text) << mode;
  }
  uint16_t status = 0;
  ModeInfo(0x11C, &status);
  EXPECT_EQ(status, 0x014F);
}

TEST(VbeSetMode, ClearsMemoryUnlessBit15AndRefusesUnknownModes) {
  testing_support::PowerOn();
  EXPECT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  machine::VideoMemory()[5] = 0x77;
  machine::VideoMemory().back() = 0x66;
  EXPECT_EQ(Vbe(0x02, 0x8111).ax, 0x004F);
  EXPECT_EQ(machine::VideoMemory()[5], 0x77);
  EXPECT_EQ(Vbe(0x06, 0x00, 1560).ax, 0x004F);
  Vbe(0x07, 0x00, 8, 9);
  EXPECT_EQ(Vbe(0x02, 0x11C).ax, 0x014F);  // refused: nothing changes
  EXPECT_EQ(machine::Display().lineBytes, 3120u);
  EXPECT_EQ(machine::Display().startY, 9u);
  EXPECT_EQ(Vbe(0x02, 0x112).ax, 0x004F);
  EXPECT_EQ(machine::VideoMemory()[5], 0);
  EXPECT_EQ(machine::VideoMemory().back(), 0);
  const machine::DisplayState d = machine::Display();
  EXPECT_FALSE(d.textMode);
  EXPECT_EQ(d.mode, 0x112);
  EXPECT_EQ(d.lineBytes, 1920u);
  EXPECT_EQ(d.startX, 0u);
  EXPECT_EQ(d.startY, 0u);
  EXPECT_EQ(Vbe(0x03).bx, 0x112);
}

// Bytes the host wrote anywhere, wherever they stand against the pages the
// clear gives back and the part a window reached (64 KB and the guard with
// the window at position 0): a clearing mode set and the next power-on
// leave every byte zero, and the memory takes writes again afterwards.
TEST(VbeSetMode, ClearReachesEveryByteTheHostWrote) {
  const size_t kReached = 65536 + 16;
  const size_t offsets[] = {0, 4095, 4096, kReached - 1, kReached, 69631, 69632,
                            (8u << 20) + 4095, (8u << 20) + 4096, (16u << 20) - 4097, (16u << 20) - 1};
  for (int clear = 0; clear < 2; ++clear) {
    SCOPED_TRACE(clear == 0 ? "mode set" : "power-on");
    testing_support::PowerOn();
    ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
    pc::Window()[100] = 0x33;  // drawn through the window as well
    std::span<uint8_t> memory = machine::VideoMemory();
    ASSERT_EQ(memory.size(), 16u << 20);
    for (size_t at : offsets) memory[at] = 0xA5;
    std::fill(memory.begin() + (4u << 20), memory.begin() + (4u << 20) + 3 * 4096 + 7, uint8_t(0x5C));
    if (clear == 0) {
      ASSERT_EQ(Vbe(0x02, 0x112).ax, 0x004F);
    } else {
      testing_support::PowerOn();
      memory = machine::VideoMemory();
    }
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0; }));
    for (size_t at : offsets) {
      memory[at] = uint8_t(at | 1);
      EXPECT_EQ(memory[at], uint8_t(at | 1)) << at;
    }
  }
  // Past the installed memory the window still reads FFh after a clear.
  ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  Vbe(0x05, 0x0000, 0, 255);
  EXPECT_EQ(pc::Window()[65535], 0x00);
  Vbe(0x05, 0x0000, 0, 256);
  EXPECT_EQ(pc::Window()[0], 0xFF);
}

TEST(VbeSetMode, ReplayRefusesModesTheBiosDoesNotDescribe) {
  testing_support::PowerOn(Adapter(testing_support::VbeCapture("qemu-cirrus-4mb.bin")));
  EXPECT_EQ(Vbe(0x02, 0x11B).ax, 0x014F);
  EXPECT_TRUE(machine::Display().textMode);
  EXPECT_EQ(Vbe(0x02, 0x11A).ax, 0x004F);
  EXPECT_EQ(machine::Display().mode, 0x11A);
}

struct ScanLineCase {
  const char* capture;
  uint16_t maxLines;
};

TEST(VbeScanLine, WideLineAnswersAsTheRealBiosesDid) {
  const ScanLineCase cases[] = {{"qemu-stdvga-16mb.bin", 5377}, {"qemu-cirrus-4mb.bin", 1344}};
  for (const ScanLineCase& c : cases) {
    SCOPED_TRACE(c.capture);
    testing_support::PowerOn(Adapter(testing_support::VbeCapture(c.capture)));
    ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
    const pc::Registers r = Vbe(0x06, 0x00, 1560);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(r.bx, 3120);
    EXPECT_EQ(r.cx, 1560);
    EXPECT_EQ(r.dx, c.maxLines);
    const pc::Registers got = Vbe(0x06, 0x01);
    EXPECT_EQ(got.bx, 3120);
    EXPECT_EQ(got.cx, 1560);
  }
}

TEST(VbeScanLine, RefusesLinesTooLongAndKeepsTheOldOne) {
  testing_support::PowerOn(Adapter(testing_support::VbeCapture("dosbox-s3-2mb.bin")));
  ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  // 40,000 pixels are 80,000 bytes; 2 MB / 4800 bytes leave fewer than 480 lines.
  for (uint16_t pixels : {uint16_t(40000), uint16_t(2400)}) {
    const pc::Registers r = Vbe(0x06, 0x00, pixels);
    EXPECT_EQ(r.ax, 0x024F) << pixels;
    EXPECT_EQ(r.bx, 1280);
    EXPECT_EQ(r.cx, 640);
  }
  EXPECT_EQ(machine::Display().lineBytes, 1280u);
}

TEST(VbeWindow, CirrusPosition4ShowsTheSecond64Kilobytes) {
  testing_support::PowerOn(Adapter(testing_support::VbeCapture("qemu-cirrus-4mb.bin")));
  ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  machine::VideoMemory()[65536] = 0x5A;
  machine::VideoMemory()[16384] = 0x3C;
  EXPECT_EQ(Vbe(0x05, 0x0000, 0, 4).ax, 0x004F);
  EXPECT_EQ(pc::Window()[0], 0x5A);
  EXPECT_EQ(machine::WindowPosition(), 4u);
  // The far entry the block hands out does the same.
  const uint32_t entry = Long(ModeInfo(0x111), 12);
  pc::Registers regs;
  regs.bx = 0x0000;
  regs.dx = 1;
  pc::CallFar(entry, regs);
  EXPECT_EQ(pc::Window()[0], 0x3C);
  regs = {};
  regs.bx = 0x0100;
  pc::CallFar(entry, regs);
  EXPECT_EQ(regs.dx, 1);
  EXPECT_EQ(machine::WindowMoves(), 3u);
  EXPECT_EQ(machine::WindowInterruptCalls(), 1u);
}

TEST(VbeWindow, SetWindowIsTheFarCallOfFunction05h) {
  testing_support::PowerOn(Adapter(testing_support::VbeCapture("qemu-cirrus-4mb.bin")));
  ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  machine::VideoMemory()[65536] = 0x5A;
  machine::VideoMemory()[16384] = 0x3C;
  const uint32_t entry = Long(ModeInfo(0x111), 12);
  uint64_t before = machine::Now();
  pc::SetWindow(entry, 0x0000, 4);
  const uint64_t setWindowTime = machine::Now() - before;
  EXPECT_EQ(pc::Window()[0], 0x5A);
  EXPECT_EQ(machine::WindowPosition(), 4u);
  // The same registers through CallFar: the same window, the same time.
  pc::Registers regs;
  regs.ax = 0x4F05;
  regs.dx = 1;
  before = machine::Now();
  pc::CallFar(entry, regs);
  EXPECT_EQ(machine::Now() - before, setWindowTime);
  EXPECT_EQ(pc::Window()[0], 0x3C);
  // An address the BIOS never handed out moves nothing.
  pc::SetWindow(0x12345678, 0x0000, 4);
  EXPECT_EQ(machine::WindowPosition(), 1u);
  EXPECT_EQ(machine::WindowMoves(), 2u);
  EXPECT_EQ(machine::WindowInterruptCalls(), 0u);
}

TEST(VbeWindow, UnknownFarAddressAndMissingWindowBDoNothing) {
  testing_support::PowerOn();
  ASSERT_EQ(Vbe(0x02, 0x101).ax, 0x004F);
  pc::Registers regs;
  regs.dx = 3;
  pc::CallFar(0x12345678, regs);
  EXPECT_EQ(machine::WindowPosition(), 0u);
  EXPECT_EQ(machine::WindowMoves(), 0u);
  EXPECT_EQ(Vbe(0x05, 0x0001, 0, 3).ax, 0x014F);  // window B
  EXPECT_EQ(machine::WindowPosition(), 0u);
}

TEST(VbeWindow, BeyondInstalledMemoryReadsFFAndWritesAreLost) {
  testing_support::PowerOn(Adapter(testing_support::VbeCapture("qemu-cirrus-4mb.bin")));
  ASSERT_EQ(Vbe(0x02, 0x101).ax, 0x004F);
  std::span<uint8_t> memory = machine::VideoMemory();
  ASSERT_EQ(memory.size(), 4u << 20);
  memory.back() = 0x11;
  // Position 255 of 16 KB: the last 16 KB of memory, then nothing.
  Vbe(0x05, 0x0000, 0, 255);
  uint8_t* window = pc::Window();
  EXPECT_EQ(window[16383], 0x11);
  EXPECT_EQ(window[16384], 0xFF);
  EXPECT_EQ(window[65535], 0xFF);
  window[20000] = 0x42;
  window[16383] = 0x22;
  Vbe(0x05, 0x0000, 0, 0);
  Vbe(0x05, 0x0000, 0, 255);
  window = pc::Window();
  EXPECT_EQ(window[20000], 0xFF);
  EXPECT_EQ(memory.back(), 0x22);
  // Wholly beyond: all FFh, and the writes stay out of memory.
  Vbe(0x05, 0x0000, 0, 300);
  window = pc::Window();
  window[0] = 0;
  Vbe(0x05, 0x0000, 0, 300);
  EXPECT_EQ(pc::Window()[0], 0xFF);
  size_t nonzero = 0;
  for (uint8_t byte : memory) nonzero += byte != 0;
  EXPECT_EQ(nonzero, 1u);
}

TEST(VbeDisplayStart, SetAndGet) {
  testing_support::PowerOn();
  ASSERT_EQ(Vbe(0x02, 0x111).ax, 0x004F);
  EXPECT_EQ(Vbe(0x07, 0x80, 24, 480).ax, 0x004F);
  const pc::Registers r = Vbe(0x07, 0x01);
  EXPECT_EQ(r.cx, 24);
  EXPECT_EQ(r.dx, 480);
  EXPECT_EQ(machine::Display().startX, 24u);
  EXPECT_EQ(machine::Display().startY, 480u);
}

TEST(VideoBios, TextModeAndDac) {
  testing_support::PowerOn();
  ASSERT_EQ(Vbe(0x02, 0x101).ax, 0x004F);
  pc::Registers regs;
  regs.ax = 0x0003;
  pc::Intr(0x10, regs);
  EXPECT_TRUE(machine::Display().textMode);
  EXPECT_EQ(pc::Window()[0], 0xFF);  // nothing at A000h in text mode
  EXPECT_EQ(machine::TextScreen()[0], 0x0720);

  uint8_t dac[3 * 3] = {};
  regs = {};
  regs.ax = 0x1017;
  regs.bx = 15;
  regs.cx = 3;
  regs.buffer = dac;
  pc::Intr(0x10, regs);
  EXPECT_EQ(dac[0], 63);  // white
  EXPECT_EQ(dac[1], 63);
  EXPECT_EQ(dac[3], 0);   // the grey ramp starts at black
  for (uint8_t v : dac) EXPECT_LE(v, 63);
}

}  // namespace
