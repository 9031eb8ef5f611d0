// imgconv: converts pictures between PNG, the programs' .img format, BMP
// and the readable pixel-art text sources kept in data/pictures/, and dumps
// the headers of .img and BMP files.
//
// .img layout written: bytes 0-3 "IMG" 1Ah, 4 depth, 5-6 width, 7-8
// height, 18-19 data offset, 22-789 palette (depth 8 only), then the rows
// bottom-up without padding. Depth 15/16 pixels are little-endian words,
// depth 24 and 32 pixels three bytes red, green, blue.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The programs' exit codes (the BSD sysexits numbers).
constexpr int kExitUsage = 64;       // a wrong command line
constexpr int kExitBadData = 65;     // an input that is not a picture it can convert
constexpr int kExitCannotOpen = 66;  // an input file that cannot be opened or read
constexpr int kExitCannotWrite = 74;  // an output file that cannot be written

const char kUsage[] =
    "usage: imgconv COMMAND ARGUMENTS\n"
    "\n"
    "  png2img IN.png OUT.img [--depth 8|15|16|24|32]   (default depth 16)\n"
    "  img2png IN.img OUT.png\n"
    "  png2bmp IN.png OUT.bmp [--bits 8|24]             (default 24 bits)\n"
    "  bmp2png IN.bmp OUT.png                           (8- and 24-bit BMP)\n"
    "  art2img IN.txt OUT.img [--depth 8|15|16|24|32]   (default depth 16)\n"
    "  art2bmp IN.txt OUT.bmp [--bits 8|24]             (default 24 bits)\n"
    "  art2png IN.txt OUT.png\n"
    "  dump FILE                                        (.img or BMP header)\n"
    "\n"
    "Pixel-art source (IN.txt): lines starting with '#' are comments; a line\n"
    "'palette' starts the legend, one entry a line: a character and a colour\n"
    "as six hex digits RRGGBB (anything after is a comment); a line 'pixels'\n"
    "starts the rows, one character a pixel, all rows of one length.\n"
    "Colour (0,0,0) is the transparent key of the sprites: in depth 15 and 16\n"
    "art2img refuses any other colour that would pack to 0; png2img warns.\n"
    "PNG pixels with alpha below 128 become black (0,0,0).\n"
    "\n"
    "Exit codes: 0 done, 64 wrong command line, 65 an input that cannot be\n"
    "converted, 66 an input file that cannot be opened or read, 74 an output\n"
    "file that cannot be written.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An 8-bit RGB picture, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// An input that is there but is no picture this can convert (exit 65).
[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// An input file that cannot be opened or read (66), an output file that
// cannot be written (74).
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void CannotOpen(const std::string& path) {
  throw InputError("cannot open " + path + ": " + std::strerror(errno));
}

// Whether `path` can be opened for reading; the reason in errno if not.
void CheckReadable(const std::string& path) {
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return;
  }
  CannotOpen(path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) CannotOpen(path);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw InputError("cannot read " + path);
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw OutputError("cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}
uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8;
}
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

// Nearest value of an n-bit field for an 8-bit component and back; the
// products never fall on a half, so integer rounding is exact.
uint32_t Reduce(uint32_t component, uint32_t fieldMax) { return (component * fieldMax + 127) / 255; }
uint8_t Expand(uint32_t field, uint32_t fieldMax) {
  return static_cast<uint8_t>((field * 255 + fieldMax / 2) / fieldMax);
}

// ---------------------------------------------------------------- PNG

Picture ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  CheckReadable(path);
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    Fail("cannot read PNG " + path + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    Fail("cannot decode PNG " + path + ": " + image.message);
  }
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
    const bool clear = rgba[i * 4 + 3] < 128;
    for (int c = 0; c < 3; ++c) picture.rgb[i * 3 + c] = clear ? 0 : rgba[i * 4 + c];
  }
  return picture;
}

void WritePng(const std::string& path, const Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
    throw OutputError("cannot write PNG " + path + ": " + image.message);
  }
}

// ------------------------------------------------------------- palette

// The distinct colours of a picture in order of first appearance, for the
// 8-bit forms; more than 256 cannot be held.
std::vector<uint8_t> Indexed(const Picture& picture, std::vector<uint32_t>& colours) {
  std::map<uint32_t, uint8_t> index;
  std::vector<uint8_t> pixels;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    const uint32_t key = picture.rgb[i] << 16 | picture.rgb[i + 1] << 8 | picture.rgb[i + 2];
    auto found = index.find(key);
    if (found == index.end()) {
      if (colours.size() == 256) Fail("the picture has more than 256 colours; use a deeper depth");
      found = index.emplace(key, static_cast<uint8_t>(colours.size())).first;
      colours.push_back(key);
    }
    pixels.push_back(found->second);
  }
  return pixels;
}

// ----------------------------------------------------------------- .img

constexpr size_t kImgHeader = 22;
constexpr size_t kImgPalette = 768;

int ImgPixelBytes(int depth) {
  switch (depth) {
    case 8: return 1;
    case 15: case 16: return 2;
    case 24: case 32: return 3;
    default: return 0;
  }
}

uint32_t Pack(const uint8_t* rgb, int depth) {
  if (depth == 15) return Reduce(rgb[0], 31) << 10 | Reduce(rgb[1], 31) << 5 | Reduce(rgb[2], 31);
  return Reduce(rgb[0], 31) << 11 | Reduce(rgb[1], 63) << 5 | Reduce(rgb[2], 31);
}

std::vector<uint8_t> EncodeImg(const Picture& picture, int depth, bool refuseBlackening) {
  if (picture.width > 65535 || picture.height > 65535) Fail("the picture is too large for .img");
  const size_t pixelBytes = ImgPixelBytes(depth);
  const size_t offset = kImgHeader + (depth == 8 ? kImgPalette : 0);
  if (offset + pixelBytes * picture.width * picture.height > 0xFFFFFFFFu) Fail("picture too large");
  std::vector<uint8_t> bytes(offset + pixelBytes * picture.width * picture.height, 0);
  std::memcpy(bytes.data(), "IMG\x1a", 4);
  bytes[4] = static_cast<uint8_t>(depth);
  Put16(bytes, 5, picture.width);
  Put16(bytes, 7, picture.height);
  Put16(bytes, 18, static_cast<uint32_t>(offset));
  std::vector<uint8_t> indices;
  if (depth == 8) {
    std::vector<uint32_t> colours;
    indices = Indexed(picture, colours);
    for (size_t i = 0; i < colours.size(); ++i) {
      for (int c = 0; c < 3; ++c) bytes[kImgHeader + i * 3 + c] = colours[i] >> (16 - 8 * c) & 0xFF;
    }
  }
  size_t at = offset;
  size_t blackened = 0;
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* rgb = picture.At(x, y);
      switch (depth) {
        case 8: bytes[at] = indices[static_cast<size_t>(y) * picture.width + x]; break;
        case 15: case 16: {
          const uint32_t value = Pack(rgb, depth);
          if (value == 0 && (rgb[0] | rgb[1] | rgb[2]) != 0) {
            if (refuseBlackening) {
              Fail("colour " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
                   std::to_string(rgb[2]) + " packs to 0, the transparent key");
            }
            ++blackened;
          }
          Put16(bytes, at, value);
          break;
        }
        default: std::memcpy(&bytes[at], rgb, 3); break;
      }
      at += pixelBytes;
    }
  }
  if (blackened > 0) {
    std::fprintf(stderr, "imgconv: warning: %zu dark pixels pack to 0 (transparent)\n", blackened);
  }
  return bytes;
}

Picture DecodeImg(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.size() < kImgHeader) Fail(path + ": shorter than the 22-byte .img header");
  const int depth = bytes[4];
  const int pixelBytes = ImgPixelBytes(depth);
  if (pixelBytes == 0) Fail(path + ": depth " + std::to_string(depth) + " is not 8, 15, 16, 24, 32");
  if (depth == 8 && bytes.size() < kImgHeader + kImgPalette) Fail(path + ": palette cut short");
  Picture picture;
  picture.width = static_cast<int>(Get16(bytes, 5));
  picture.height = static_cast<int>(Get16(bytes, 7));
  const size_t offset = Get16(bytes, 18);
  const size_t need = offset + static_cast<size_t>(pixelBytes) * picture.width * picture.height;
  if (bytes.size() < need) Fail(path + ": pixel data cut short");
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  size_t at = offset;
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
      const uint32_t word = pixelBytes == 2 ? Get16(bytes, at) : 0;
      switch (depth) {
        case 8: std::memcpy(out, &bytes[kImgHeader + bytes[at] * 3], 3); break;
        case 15:
          out[0] = Expand(word >> 10 & 31, 31);
          out[1] = Expand(word >> 5 & 31, 31);
          out[2] = Expand(word & 31, 31);
          break;
        case 16:
          out[0] = Expand(word >> 11, 31);
          out[1] = Expand(word >> 5 & 63, 63);
          out[2] = Expand(word & 31, 31);
          break;
        default: std::memcpy(out, &bytes[at], 3); break;
      }
      at += pixelBytes;
    }
  }
  return picture;
}

// ------------------------------------------------------------------ BMP

std::vector<uint8_t> EncodeBmp(const Picture& picture, int bits) {
  std::vector<uint32_t> colours;
  std::vector<uint8_t> indices;
  if (bits == 8) indices = Indexed(picture, colours);
  const size_t rowBytes = (static_cast<size_t>(picture.width) * (bits / 8) + 3) & ~size_t{3};
  const size_t offset = 54 + colours.size() * 4;
  std::vector<uint8_t> bytes(offset + rowBytes * picture.height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  Put32(bytes, 10, static_cast<uint32_t>(offset));
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<uint32_t>(picture.width));
  Put32(bytes, 22, static_cast<uint32_t>(picture.height));
  Put16(bytes, 26, 1);
  Put16(bytes, 28, static_cast<uint32_t>(bits));
  Put32(bytes, 34, static_cast<uint32_t>(rowBytes * picture.height));
  Put32(bytes, 38, 2835);  // 72 dpi
  Put32(bytes, 42, 2835);
  Put32(bytes, 46, static_cast<uint32_t>(colours.size()));
  for (size_t i = 0; i < colours.size(); ++i) {
    bytes[54 + i * 4] = colours[i] & 0xFF;
    bytes[54 + i * 4 + 1] = colours[i] >> 8 & 0xFF;
    bytes[54 + i * 4 + 2] = colours[i] >> 16 & 0xFF;
  }
  for (int y = 0; y < picture.height; ++y) {
    size_t at = offset + rowBytes * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      if (bits == 8) {
        bytes[at++] = indices[static_cast<size_t>(y) * picture.width + x];
      } else {
        const uint8_t* rgb = picture.At(x, y);
        bytes[at++] = rgb[2];
        bytes[at++] = rgb[1];
        bytes[at++] = rgb[0];
      }
    }
  }
  return bytes;
}

Picture DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') Fail(path + ": not a BMP file");
  const int bits = static_cast<int>(Get16(bytes, 28));
  const auto width = static_cast<int32_t>(Get32(bytes, 18));
  const auto height = static_cast<int32_t>(Get32(bytes, 22));
  if ((bits != 8 && bits != 24) || Get32(bytes, 30) != 0) {
    Fail(path + ": only uncompressed 8- and 24-bit BMP files are read");
  }
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    Fail(path + ": only bottom-up pictures of 1 to 65535 pixels a side are read");
  }
  const size_t rowBytes = (static_cast<size_t>(width) * (bits / 8) + 3) & ~size_t{3};
  const size_t offset = Get32(bytes, 10);
  if (bytes.size() < offset + rowBytes * height) Fail(path + ": pixel data cut short");
  const size_t table = 14 + Get32(bytes, 14);
  const uint32_t used = Get32(bytes, 46);
  const size_t entries = used == 0 ? 256 : used;
  if (bits == 8 && (entries > 256 || bytes.size() < table + entries * 4)) {
    Fail(path + ": colour table cut short");
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    size_t at = offset + rowBytes * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      const uint8_t* bgr = &bytes[at];
      if (bits == 8) {
        if (bytes[at] >= entries) Fail(path + ": colour index beyond the table");
        bgr = &bytes[table + bytes[at] * 4];
      }
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
      at += bits / 8;
    }
  }
  return picture;
}

// ------------------------------------------------------------ pixel art

Picture ReadArt(const std::string& path) {
  std::ifstream in(path);
  if (!in) CannotOpen(path);
  std::map<char, uint32_t> legend;
  Picture picture;
  enum { kPreamble, kPalette, kPixels } section = kPreamble;
  std::string line;
  int lineNumber = 0;
  auto where = [&] { return path + ":" + std::to_string(lineNumber) + ": "; };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (section != kPixels) {
      if (line.empty() || line[0] == '#') continue;
      if (line == "palette") { section = kPalette; continue; }
      if (line == "pixels") { section = kPixels; continue; }
      if (section != kPalette) Fail(where() + "expected 'palette'");
      std::istringstream fields(line);
      std::string key, colour;
      fields >> key >> colour;
      if (key.size() != 1 || colour.size() != 6 ||
          colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail(where() + "a legend entry is one character and six hex digits RRGGBB");
      }
      if (!legend.emplace(key[0], std::stoul(colour, nullptr, 16)).second) {
        Fail(where() + "character '" + key + "' is defined twice");
      }
      continue;
    }
    if (line.empty()) continue;
    if (picture.width == 0) picture.width = static_cast<int>(line.size());
    if (static_cast<int>(line.size()) != picture.width) {
      Fail(where() + "row of " + std::to_string(line.size()) + " pixels, the first had " +
           std::to_string(picture.width));
    }
    for (char pixel : line) {
      const auto found = legend.find(pixel);
      if (found == legend.end()) Fail(where() + "character '" + pixel + "' is not in the palette");
      picture.rgb.push_back(found->second >> 16 & 0xFF);
      picture.rgb.push_back(found->second >> 8 & 0xFF);
      picture.rgb.push_back(found->second & 0xFF);
    }
    ++picture.height;
  }
  if (picture.height == 0) Fail(path + ": no pixel rows");
  return picture;
}

// ----------------------------------------------------------------- dump

void Dump(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    if (bytes.size() < 54) Fail(path + ": shorter than the 54-byte BMP header");
    const auto width = static_cast<int32_t>(Get32(bytes, 18));
    const uint32_t bits = Get16(bytes, 28);
    std::printf("BMP bfSize %u bfOffBits %u biSize %u\n", Get32(bytes, 2), Get32(bytes, 10),
                Get32(bytes, 14));
    std::printf("biWidth %d (read as %d) biHeight %d biPlanes %u biBitCount %u\n", width,
                width + width % 2, static_cast<int32_t>(Get32(bytes, 22)), Get16(bytes, 26), bits);
    std::printf("biCompression %u biSizeImage %u biClrUsed %u biClrImportant %u\n",
                Get32(bytes, 30), Get32(bytes, 34), Get32(bytes, 46), Get32(bytes, 50));
    std::printf("row bytes with padding %u\n", ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4);
    return;
  }
  if (bytes.size() < kImgHeader) Fail(path + ": shorter than the 22-byte .img header");
  const uint32_t depth = bytes[4];
  const uint32_t width = Get16(bytes, 5);
  const uint32_t height = Get16(bytes, 7);
  const uint32_t offset = Get16(bytes, 18);
  std::printf(".img depth %u width %u height %u data offset %u\n", depth, width, height, offset);
  const int pixelBytes = ImgPixelBytes(static_cast<int>(depth));
  if (pixelBytes == 0) {
    std::printf("depth not drawn by the reader\n");
    return;
  }
  const uint64_t end = offset + uint64_t{width} * height * pixelBytes;
  std::printf("palette %s, pixel data ends at %llu (%s)\n", depth == 8 ? "768 bytes at 22" : "none",
              static_cast<unsigned long long>(end), end <= bytes.size() ? "complete" : "cut short");
}

// ---------------------------------------------------------- command line

int Option(const std::vector<std::string>& args, const std::string& name, int fallback,
           std::initializer_list<int> allowed) {
  int value = fallback;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] != name) throw UsageError("unexpected argument '" + args[i] + "'");
    if (i + 1 == args.size()) throw UsageError(name + " needs a value");
    try {
      value = std::stoi(args[++i]);
    } catch (const std::exception&) {
      throw UsageError(name + " needs a number");
    }
    bool ok = false;
    for (int a : allowed) ok = ok || a == value;
    if (!ok) throw UsageError(name + " " + args[i] + " is not allowed");
  }
  return value;
}

int Run(const std::vector<std::string>& all) {
  if (all.empty()) throw UsageError("no command");
  const std::string& command = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  auto need = [&](size_t count) {
    if (args.size() < count) throw UsageError(command + " needs " + std::to_string(count) + " files");
  };
  const std::initializer_list<int> depths = {8, 15, 16, 24, 32};
  if (command == "dump") {
    if (args.size() != 1) throw UsageError("dump takes one file");
    Dump(args[0]);
    return 0;
  }
  need(2);
  const std::vector<std::string>& options = args;
  auto noOptions = [&] {
    if (args.size() > 2) throw UsageError("unexpected argument '" + args[2] + "'");
  };
  if (command == "png2img") {
    const int depth = Option(options, "--depth", 16, depths);
    WriteFile(args[1], EncodeImg(ReadPng(args[0]), depth, false));
  } else if (command == "art2img") {
    const int depth = Option(options, "--depth", 16, depths);
    WriteFile(args[1], EncodeImg(ReadArt(args[0]), depth, true));
  } else if (command == "png2bmp") {
    WriteFile(args[1], EncodeBmp(ReadPng(args[0]), Option(options, "--bits", 24, {8, 24})));
  } else if (command == "art2bmp") {
    WriteFile(args[1], EncodeBmp(ReadArt(args[0]), Option(options, "--bits", 24, {8, 24})));
  } else if (command == "img2png") {
    noOptions();
    WritePng(args[1], DecodeImg(ReadFile(args[0]), args[0]));
  } else if (command == "bmp2png") {
    noOptions();
    WritePng(args[1], DecodeBmp(ReadFile(args[0]), args[0]));
  } else if (command == "art2png") {
    noOptions();
    WritePng(args[1], ReadArt(args[0]));
  } else {
    throw UsageError("unknown command '" + command + "'");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    return Run(args);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "imgconv: %s\n\n%s", error.what(), kUsage);
    return kExitUsage;
  } catch (const InputError& error) {
    std::fprintf(stderr, "imgconv: %s\n", error.what());
    return kExitCannotOpen;
  } catch (const OutputError& error) {
    std::fprintf(stderr, "imgconv: %s\n", error.what());
    return kExitCannotWrite;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "imgconv: %s\n", error.what());
    return kExitBadData;
  }
}
