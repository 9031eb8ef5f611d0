// Readers of the .img and BMP picture files. They keep no picture in
// memory: every pixel is read from the file and drawn at once with
// PutPixelRGB, the picture's top-left corner at (0, 0).
#include "imagefile/imagefile.h"

#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace imagefile {

namespace {

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t DWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutDWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header offsets of the BMP fields the reader uses.
constexpr int kBfOffBits = 10;
constexpr int kBiSize = 14;
constexpr int kBiWidth = 18;
constexpr int kBiHeight = 22;
constexpr int kBiBitCount = 28;
constexpr int kBiClrUsed = 46;
constexpr int kBmpHeaderBytes = 54;
constexpr int kImgHeaderBytes = 22;

// Widens the logical scan line until a picture `width` pixels wide fits.
// The requested length is a 16-bit value; the search stops when it has
// gone all the way round to width - 1.
void MakeRoomFor(uint16_t width) {
  if (vesa::ModeInfo(vesa::CurrentMode).XResolution >= width) return;
  const uint16_t last = static_cast<uint16_t>(width - 1);
  for (uint16_t request = static_cast<uint16_t>(width + 1); request != last; ++request) {
    if (vesa::SetScanLineLength(request) >= width) return;
  }
}

void PrepareScreen(uint16_t width, uint16_t height, uint8_t depth, bool setMode) {
  if (setMode) vesa::SetMode(vesa::FindBestMode(width, height, depth), false);
  MakeRoomFor(width);
}

}  // namespace

uint8_t ImgDepth(const ImgRecord& record) { return record.Header[4]; }
uint16_t ImgWidth(const ImgRecord& record) { return Word(record.Header + 5); }
uint16_t ImgHeight(const ImgRecord& record) { return Word(record.Header + 7); }
uint16_t ImgDataOffset(const ImgRecord& record) { return Word(record.Header + 18); }

uint32_t BmpOffBits(const BmpRecord& record) { return DWord(record.Header + kBfOffBits); }
uint32_t BmpInfoSize(const BmpRecord& record) { return DWord(record.Header + kBiSize); }
int32_t BmpWidth(const BmpRecord& record) {
  return static_cast<int32_t>(DWord(record.Header + kBiWidth));
}
int32_t BmpHeight(const BmpRecord& record) {
  return static_cast<int32_t>(DWord(record.Header + kBiHeight));
}
uint16_t BmpBitCount(const BmpRecord& record) { return Word(record.Header + kBiBitCount); }
uint32_t BmpClrUsed(const BmpRecord& record) { return DWord(record.Header + kBiClrUsed); }

void ReadImgHeader(ImgRecord& record) {
  rt::File file;
  rt::Reset(file, record.FileName, "ReadImgHeader");
  rt::BlockRead(file, record.Header, kImgHeaderBytes, "ReadImgHeader");
  if (ImgDepth(record) == 8) {
    rt::BlockRead(file, record.Palette, sizeof record.Palette, "ReadImgHeader");
  }
  rt::Close(file, "ReadImgHeader");
}

void LoadImg(ImgRecord& record, bool setMode, bool skipZero) {
  ReadImgHeader(record);
  rt::File file;
  rt::Reset(file, record.FileName, "LoadImg");
  const uint8_t depth = ImgDepth(record);
  const uint16_t width = ImgWidth(record);
  const uint16_t height = ImgHeight(record);
  PrepareScreen(width, height, depth, setMode);
  rt::Seek(file, ImgDataOffset(record), "LoadImg");

  uint16_t pixelBytes = 0;
  switch (depth) {
    case 8: pixelBytes = 1; break;
    case 15: case 16: pixelBytes = 2; break;
    case 24: case 32: pixelBytes = 3; break;
    default: break;  // a depth the reader does not draw: nothing is read
  }
  if (pixelBytes != 0) {
    uint8_t pixel[3];
    for (int32_t row = height - 1; row >= 0; --row) {
      const auto y = static_cast<uint16_t>(row);
      for (uint32_t column = 0; column < width; ++column) {
        const auto x = static_cast<uint16_t>(column);
        rt::BlockRead(file, pixel, pixelBytes, "LoadImg");
        switch (depth) {
          case 8: {
            const uint8_t* entry = record.Palette[pixel[0]];
            vesa::PutPixelRGB(x, y, entry[0], entry[1], entry[2]);
            break;
          }
          case 15: {
            const uint16_t value = Word(pixel);
            vesa::PutPixelRGB(x, y, (value >> 10) & 0x1F, (value >> 5) & 0x1F, value & 0x1F);
            break;
          }
          case 16: {
            const uint16_t value = Word(pixel);
            if (skipZero && value == 0) break;
            vesa::PutPixelRGB(x, y, value >> 11, (value >> 5) & 0x3F, value & 0x1F);
            break;
          }
          default:  // 24 and 32: red, green, blue in file order
            vesa::PutPixelRGB(x, y, pixel[0], pixel[1], pixel[2]);
            break;
        }
      }
    }
  }
  rt::Close(file, "LoadImg");
}

void ReadBmpHeader(BmpRecord& record) {
  rt::File file;
  rt::Reset(file, record.FileName, "ReadBmpHeader");
  rt::BlockRead(file, record.Header, kBmpHeaderBytes, "ReadBmpHeader");
  // An odd width grows by one (in 32 bits, as stored, so the largest
  // width wraps instead of overflowing).
  const int32_t width = BmpWidth(record);
  PutDWord(record.Header + kBiWidth,
           static_cast<uint32_t>(width) + static_cast<uint32_t>(width % 2));
  if (record.Header[0] != 'B' || record.Header[1] != 'M') {
    rt::Close(file, "ReadBmpHeader");
    return;
  }
  if (BmpBitCount(record) == 8) {
    rt::Seek(file, 14 + BmpInfoSize(record), "ReadBmpHeader");
    const uint32_t entries = ((BmpClrUsed(record) - 1) % 256) + 1;  // 0 gives 256
    for (uint32_t i = 0; i < entries; ++i) {
      uint8_t quad[4];  // blue, green, red, reserved
      rt::BlockRead(file, quad, sizeof quad, "ReadBmpHeader");
      record.Palette[i][0] = quad[2];
      record.Palette[i][1] = quad[1];
      record.Palette[i][2] = quad[0];
    }
  }
  rt::Close(file, "ReadBmpHeader");
}

// Every stored row is padded to a multiple of four bytes, computed from the
// width as stored in the file (the record holds it rounded up to even).
// The rounded-up column of an odd-width picture is drawn from the bytes
// that follow the last pixel within the padded row: the pad bytes, which
// hold a whole pixel for 8-bit rows and for 24-bit widths of 3 mod 4. For
// 24-bit widths of 1 mod 4 only one pad byte follows; the pixel's two
// missing bytes count as 0, and no byte of the next row is read.
void LoadBmp(BmpRecord& record, bool setMode) {
  ReadBmpHeader(record);
  rt::File file;
  rt::Reset(file, record.FileName, "LoadBmp");
  const auto width = static_cast<uint16_t>(BmpWidth(record));
  const auto height = static_cast<uint16_t>(BmpHeight(record));
  const uint16_t bitCount = BmpBitCount(record);
  PrepareScreen(width, height, static_cast<uint8_t>(bitCount), setMode);

  if (bitCount == 8 || bitCount == 24) {
    uint8_t stored[kBmpHeaderBytes];
    rt::BlockRead(file, stored, kBmpHeaderBytes, "LoadBmp");
    const uint32_t storedWidth = Word(stored + kBiWidth);
    const uint32_t pixelBytes = bitCount / 8;
    const uint32_t rowBytes = (storedWidth * pixelBytes + 3) & ~3u;
    const uint32_t dataOffset = BmpOffBits(record) & 0xFFFF;
    for (int32_t row = height - 1; row >= 0; --row) {
      const auto y = static_cast<uint16_t>(row);
      const uint32_t rowIndex = static_cast<uint32_t>(height - 1 - row);
      rt::Seek(file, dataOffset + rowIndex * rowBytes, "LoadBmp");
      uint32_t used = 0;  // bytes of the padded row read so far
      for (uint32_t column = 0; column < width; ++column) {
        const auto x = static_cast<uint16_t>(column);
        uint8_t pixel[3] = {0, 0, 0};
        const uint32_t available = rowBytes > used ? rowBytes - used : 0;
        const uint32_t take = available < pixelBytes ? available : pixelBytes;
        if (take > 0) rt::BlockRead(file, pixel, static_cast<uint16_t>(take), "LoadBmp");
        used += take;
        if (bitCount == 8) {
          const uint8_t* entry = record.Palette[pixel[0]];
          vesa::PutPixelRGB(x, y, entry[0], entry[1], entry[2]);
        } else {
          vesa::PutPixelRGB(x, y, pixel[2], pixel[1], pixel[0]);  // stored blue, green, red
        }
      }
    }
  }
  rt::Close(file, "LoadBmp");
}

}  // namespace imagefile
