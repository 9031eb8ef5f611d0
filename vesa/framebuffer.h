// The banked frame buffer: the driver state every drawing routine reads,
// the address computation and bank switch they share, the pixel formats,
// the single-pixel operations and the display controls.
//
// Video memory is one linear array of bytes seen through a 64 KB window;
// a pixel at (x, y) lies at byte
//   ((x * PixelBytes) mod 65536) + ((y + PageOrigin) mod 65536) * LineBytes
// and its bank is that offset div 65536. The window is moved only when the
// bank changes.
#pragma once

#include <cstdint>

namespace vesa {

// ------------------------------------------------------------ driver state

extern uint16_t CurrentMode;
extern uint32_t WindowFunction;  // far entry of VBE function 05h (segment:offset)
extern uint16_t WriteWindow;     // 0 window A, 1 window B, FFFFh none writable
extern uint16_t CurrentBank;
extern uint16_t LineBytes;
extern uint16_t MaxX;
extern uint16_t MaxY;
extern uint16_t XRes;
extern uint16_t YRes;
extern uint8_t ModeBits;
extern uint16_t PixelBytes;
extern uint8_t RedMax;
extern uint8_t GreenMax;
extern uint8_t BlueMax;
extern uint16_t DisplayX;
extern uint16_t DisplayY;
extern uint16_t PageOrigin;
// Window positions per 64 KB bank: 64 / WinGranularity of the current mode
// (1 on the usual 64 KB granularity), so that a bank lands where it should
// on adapters with a finer granularity.
extern uint16_t BankStep;

// ------------------------------------------------------ address and banks

// Window offset of pixel (x, y) and its bank, selecting the bank through
// WindowFunction when it differs from CurrentBank.
uint16_t AddressPixel(uint16_t x, uint16_t y);

// Select `bank` through the far entry WindowFunction (CurrentBank := bank).
void SelectBank(uint16_t bank);
// Select `bank` through VBE function 05h raised by the video interrupt.
void SelectBankByInterrupt(uint16_t bank);

// --------------------------------------------------------------- pixels

void PutPixelRGB(uint16_t x, uint16_t y, uint16_t r, uint16_t g, uint16_t b);
void PutRawPixel(uint16_t x, uint16_t y, uint16_t value);
void XorRawPixel(uint16_t x, uint16_t y, uint16_t value);
void GetPixelRGB(uint16_t x, uint16_t y, uint8_t& r, uint8_t& g, uint8_t& b);

// ------------------------------------------------------- display controls

uint16_t SetScanLineLength(uint16_t pixels);
void SetDisplayStart(uint16_t x, uint16_t y);
void ShowPage(uint8_t page);
void DrawPage(uint8_t page);
void WaitRetrace();
void ReadDacBlock(uint16_t first, uint16_t count, uint8_t* buffer);

}  // namespace vesa
