// VGA registers: the character generator mapped at A000h by the font
// loader's register writes, and the text values that unmap it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"
#include "support/test_support.h"

namespace {

// The register pairs (index in the low byte) of the font loader.
void OpenPlane2() {
  pc::DisableInterrupts();
  for (uint16_t pair : {0x0100, 0x0402, 0x0704, 0x0300}) pc::PortOut16(0x3C4, pair);
  for (uint16_t pair : {0x0204, 0x0005, 0x0406}) pc::PortOut16(0x3CE, pair);
  pc::EnableInterrupts();
}

void ClosePlane2() {
  for (uint16_t pair : {0x0100, 0x0302, 0x0304, 0x0300}) pc::PortOut16(0x3C4, pair);
  for (uint16_t pair : {0x0004, 0x1005, 0x0E06}) pc::PortOut16(0x3CE, pair);
}

TEST(VgaCharacterGenerator, FontLoaderSeesTheFontInPlane2) {
  testing_support::PowerOn();
  EXPECT_EQ(pc::Window()[0x41 * 32 + 5], 0xFF) << "text mode maps nothing at A000h";
  OpenPlane2();
  const uint8_t* plane = pc::Window();
  int rowsSet = 0;
  for (int r = 0; r < 16; ++r) rowsSet += plane['A' * 32 + r] != 0;
  EXPECT_GE(rowsSet, 6);
  for (int r = 16; r < 32; ++r) EXPECT_EQ(plane['A' * 32 + r], 0) << "rows past 16 of the cell";
  for (int r = 0; r < 16; ++r) EXPECT_EQ(plane[' ' * 32 + r], 0);
  EXPECT_EQ(0, std::memcmp(plane, machine::CharacterGenerator().data(), 65536));
  ClosePlane2();
  EXPECT_EQ(pc::Window()['A' * 32 + 5], 0xFF);
}

TEST(VgaCharacterGenerator, RegistersHoldTheTextValuesAfterClosing) {
  testing_support::PowerOn();
  OpenPlane2();
  EXPECT_EQ(machine::SequencerRegister(2), 0x04);
  EXPECT_EQ(machine::GraphicsRegister(6), 0x04);
  ClosePlane2();
  EXPECT_EQ(machine::SequencerRegister(2), 0x03);
  EXPECT_EQ(machine::SequencerRegister(4), 0x03);
  EXPECT_EQ(machine::GraphicsRegister(4), 0x00);
  EXPECT_EQ(machine::GraphicsRegister(5), 0x10);
  EXPECT_EQ(machine::GraphicsRegister(6), 0x0E);
  // Index and data read back through the ports as well.
  pc::PortOut8(0x3CE, 0x06);
  EXPECT_EQ(pc::PortIn8(0x3CF), 0x0E);
}

TEST(VgaCharacterGenerator, PartialRegisterValuesDoNotMapIt) {
  testing_support::PowerOn();
  // Map mask for plane 2 alone, everything else still text.
  pc::PortOut16(0x3C4, 0x0402);
  EXPECT_EQ(pc::Window()[0x41 * 32 + 5], 0xFF);
}

TEST(VgaCharacterGenerator, BlockSpecifierIsKept) {
  testing_support::PowerOn();
  pc::Registers regs;
  regs.ax = 0x1103;
  regs.bx = 0x04;
  pc::Intr(0x10, regs);
  EXPECT_EQ(machine::BlockSpecifier(), 0x04);
  testing_support::PowerOn();
  EXPECT_EQ(machine::BlockSpecifier(), 0x00);
}

TEST(VgaCharacterGenerator, GraphicsModeShowsVideoMemoryAgain) {
  testing_support::PowerOn();
  pc::Registers regs;
  regs.ax = 0x4F02;
  regs.bx = 0x111;
  pc::Intr(0x10, regs);
  machine::VideoMemory()[7] = 0x99;
  EXPECT_EQ(pc::Window()[7], 0x99);
  OpenPlane2();
  EXPECT_EQ(pc::Window()[7], machine::CharacterGenerator()[7]);
  ClosePlane2();
  EXPECT_EQ(pc::Window()[7], 0x99);
}

// A text mode set loads the ROM font again: what a program wrote into
// plane 2 through the window is gone, the glyph rows and the zero rows
// past them are as at power-on, mode set after mode set.
TEST(VgaCharacterGenerator, TextModeSetReloadsTheFont) {
  testing_support::PowerOn();
  std::vector<uint8_t> font(machine::CharacterGenerator().begin(), machine::CharacterGenerator().end());
  const auto setTextMode = [] {
    pc::Registers regs;
    regs.ax = 0x0003;
    pc::Intr(0x10, regs);
  };
  setTextMode();
  EXPECT_EQ(0, std::memcmp(font.data(), machine::CharacterGenerator().data(), font.size())) << "unwritten";
  OpenPlane2();
  pc::Window()['A' * 32 + 3] ^= 0xFF;  // a glyph row
  pc::Window()['A' * 32 + 20] = 0x55;  // past the glyph
  pc::Window()[0xF000] = 0x66;         // past the 256 characters
  ClosePlane2();
  setTextMode();
  EXPECT_EQ(0, std::memcmp(font.data(), machine::CharacterGenerator().data(), font.size())) << "after writes";
  setTextMode();
  EXPECT_EQ(0, std::memcmp(font.data(), machine::CharacterGenerator().data(), font.size())) << "set again";
}

}  // namespace
