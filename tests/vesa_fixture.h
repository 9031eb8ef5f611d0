// Shared set-up of the driver tests: a powered-on PC with the driver
// started and a mode set, and raw reads of video memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/emulated/machine.h"
#include "support/test_support.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace vesa_testing {

inline void PowerOnWith(const std::string& adapter) {
  machine::Settings settings;
  settings.adapter = adapter;
  testing_support::PowerOn(settings);
}

// Power on, run the driver's start-up and set `mode`.
inline void StartMode(uint16_t mode, const std::string& adapter = "default") {
  PowerOnWith(adapter);
  vesa::InitDriver();
  ASSERT_TRUE(vesa::SetMode(mode, false)) << std::hex << mode;
}

inline uint8_t Byte(uint32_t at) { return machine::VideoMemory()[at]; }

inline uint16_t Word(uint32_t at) {
  const auto memory = machine::VideoMemory();
  return uint16_t(memory[at] | (memory[at + 1] << 8));
}

// Linear offset of (x, y) on page 0 with the current line length.
inline uint32_t At(uint32_t x, uint32_t y) { return y * vesa::LineBytes + x * vesa::PixelBytes; }

// The window the adapter shows, in 64 KB banks.
inline uint32_t ShownBank() { return machine::WindowPosition() / vesa::BankStep; }

}  // namespace vesa_testing
