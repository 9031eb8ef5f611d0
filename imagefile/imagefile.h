// Readers of the .img and BMP picture files. Each draws its picture with
// PutPixelRGB with the top-left corner at (0, 0) of the drawing page.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

namespace imagefile {

// The file's first 22 bytes as stored, its name, and the palette of an
// 8-bit picture (red, green, blue).
struct ImgRecord {
  uint8_t Header[22] = {};
  rt::ShortString FileName;
  uint8_t Palette[256][3] = {};
};

// The file's first 54 bytes (biWidth rounded up to even once read), its
// name, and the colour table of an 8-bit picture as red, green, blue.
struct BmpRecord {
  uint8_t Header[54] = {};
  rt::ShortString FileName;
  uint8_t Palette[256][3] = {};
};

// Header fields, little-endian, as the record holds them.
uint8_t ImgDepth(const ImgRecord& record);
uint16_t ImgWidth(const ImgRecord& record);
uint16_t ImgHeight(const ImgRecord& record);
uint16_t ImgDataOffset(const ImgRecord& record);

uint32_t BmpOffBits(const BmpRecord& record);
uint32_t BmpInfoSize(const BmpRecord& record);
int32_t BmpWidth(const BmpRecord& record);
int32_t BmpHeight(const BmpRecord& record);
uint16_t BmpBitCount(const BmpRecord& record);
uint32_t BmpClrUsed(const BmpRecord& record);

void ReadImgHeader(ImgRecord& record);
void LoadImg(ImgRecord& record, bool setMode, bool skipZero);
void ReadBmpHeader(BmpRecord& record);
void LoadBmp(BmpRecord& record, bool setMode);

}  // namespace imagefile
