#include "host/outputs/apng.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zlib.h>

#include "host/outputs/file_write.h"

namespace host {

namespace {

// ------------------------------------------------------------ PNG chunks

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kDelayDenominator = machine::kRetracesPerSecond;  // delays count retraces
constexpr uint32_t kLongestDelay = 65535;  // fcTL's delay is 16 bits

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 24));
  out.push_back(uint8_t(value >> 16));
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// A chunk: length, type, `head` then `body` as its data, CRC of type and data.
bool WriteChunk(FILE* file, const char* type, const std::vector<uint8_t>& head,
                const uint8_t* body = nullptr, size_t bodyBytes = 0) {
  std::vector<uint8_t> start;
  Put32(start, uint32_t(head.size() + bodyBytes));
  start.insert(start.end(), type, type + 4);
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(type), 4);
  if (!head.empty()) crc = ::crc32(crc, head.data(), uInt(head.size()));
  if (bodyBytes != 0) crc = ::crc32(crc, body, uInt(bodyBytes));
  std::vector<uint8_t> end;
  Put32(end, uint32_t(crc));
  return std::fwrite(start.data(), 1, start.size(), file) == start.size() &&
         (head.empty() || std::fwrite(head.data(), 1, head.size(), file) == head.size()) &&
         (bodyBytes == 0 || std::fwrite(body, 1, bodyBytes, file) == bodyBytes) &&
         std::fwrite(end.data(), 1, end.size(), file) == end.size();
}

// fcTL: where the frame goes and how long it shows; it replaces what was
// there (blend SOURCE) or goes over it (blend OVER: its transparent pixels
// leave the picture as it was), and stays (dispose NONE).
constexpr uint8_t kBlendSource = 0, kBlendOver = 1;
std::vector<uint8_t> FrameControl(uint32_t sequence, uint32_t width, uint32_t height, uint32_t x,
                                  uint32_t y, uint32_t delay, uint8_t blend) {
  std::vector<uint8_t> data;
  Put32(data, sequence);
  Put32(data, width);
  Put32(data, height);
  Put32(data, x);
  Put32(data, y);
  Put16(data, delay);
  Put16(data, kDelayDenominator);
  data.push_back(0);  // APNG_DISPOSE_OP_NONE
  data.push_back(blend);
  return data;
}

// ------------------------------------------------------- rows and deflate

inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int(a) + int(b) - int(c);
  const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// An RGBA image of `width` x `height` pixels, each row filtered (the
// filter with the smallest sum of absolute values, as libpng chooses) and
// deflated into `out`.
bool EncodeRows(const uint8_t* rgba, uint32_t width, uint32_t height, int level,
                std::vector<uint8_t>& rows, std::vector<uint8_t>& out) {
  constexpr size_t bpp = 4;
  const size_t rowBytes = size_t(width) * bpp;
  rows.resize((rowBytes + 1) * height);
  uint8_t candidate[5][2048 * bpp];
  const bool direct = rowBytes > sizeof candidate[0];  // no room: filter Up for all rows
  static const std::vector<uint8_t> zeros(sizeof candidate[0], 0);
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* line = rgba + size_t(r) * rowBytes;
    const uint8_t* above = r == 0 ? nullptr : line - rowBytes;
    uint8_t* filtered = &rows[(rowBytes + 1) * r];
    if (direct) {
      filtered[0] = 2;
      for (size_t i = 0; i < rowBytes; ++i) filtered[1 + i] = uint8_t(line[i] - (above ? above[i] : 0));
      continue;
    }
    // The first pixel has no left neighbour: a and c read as 0 there.
    const uint8_t* up = above ? above : zeros.data();
    uint8_t* none = candidate[0];
    uint8_t* sub = candidate[1];
    uint8_t* upf = candidate[2];
    uint8_t* average = candidate[3];
    uint8_t* paeth = candidate[4];
    for (size_t i = 0; i < bpp; ++i) {
      sub[i] = line[i];
      average[i] = uint8_t(line[i] - (up[i] >> 1));
      paeth[i] = uint8_t(line[i] - up[i]);  // Paeth(0, b, 0) is b
    }
    for (size_t i = bpp; i < rowBytes; ++i) {
      sub[i] = uint8_t(line[i] - line[i - bpp]);
      average[i] = uint8_t(line[i] - ((int(line[i - bpp]) + int(up[i])) >> 1));
      paeth[i] = uint8_t(line[i] - Paeth(line[i - bpp], up[i], up[i - bpp]));
    }
    for (size_t i = 0; i < rowBytes; ++i) upf[i] = uint8_t(line[i] - up[i]);
    std::memcpy(none, line, rowBytes);
    uint32_t sums[5] = {0, 0, 0, 0, 0};
    for (int f = 0; f < 5; ++f) {
      uint32_t sum = 0;
      for (size_t i = 0; i < rowBytes; ++i) sum += uint32_t(std::abs(int(int8_t(candidate[f][i]))));
      sums[f] = sum;
    }
    int best = 0;
    for (int f = 1; f < 5; ++f) {
      if (sums[f] < sums[best]) best = f;
    }
    filtered[0] = uint8_t(best);
    std::memcpy(filtered + 1, candidate[best], rowBytes);
  }
  uLongf bytes = ::compressBound(uLong(rows.size()));
  out.resize(bytes);
  if (::compress2(out.data(), &bytes, rows.data(), uLong(rows.size()), level) != Z_OK) return false;
  out.resize(bytes);
  return true;
}

// The rectangle (x, y, width, height) of `picture` as RGBA, opaque; black
// where the picture does not reach.
void Opaque(const machine::Picture& picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
            std::vector<uint8_t>& out) {
  out.resize(size_t(width) * height * 4);
  uint8_t* to = out.data();
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c, to += 4) {
      to[0] = to[1] = to[2] = 0;
      to[3] = 255;
      if (y + r < uint32_t(picture.height) && x + c < uint32_t(picture.width)) {
        std::memcpy(to, &picture.rgb[((size_t(y) + r) * picture.width + x + c) * 3], 3);
      }
    }
  }
}

// The rectangle of `now` as RGBA, transparent where it shows what `before`
// (of the same size) showed: unchanged pixels cost next to nothing.
void Changes(const machine::Picture& before, const machine::Picture& now, uint32_t x, uint32_t y,
             uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
  out.resize(size_t(width) * height * 4);
  uint8_t* to = out.data();
  for (uint32_t r = 0; r < height; ++r) {
    const size_t at = ((size_t(y) + r) * now.width + x) * 3;
    const uint8_t* a = &before.rgb[at];
    const uint8_t* b = &now.rgb[at];
    for (uint32_t c = 0; c < width; ++c, a += 3, b += 3, to += 4) {
      const bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
      to[0] = same ? 0 : b[0];
      to[1] = same ? 0 : b[1];
      to[2] = same ? 0 : b[2];
      to[3] = same ? 0 : 255;
    }
  }
}

// The smallest rectangle holding every pixel in which `a` and `b` (of one
// size) differ; false when they are the same.
bool ChangedRectangle(const machine::Picture& a, const machine::Picture& b, uint32_t& x,
                      uint32_t& y, uint32_t& width, uint32_t& height) {
  const size_t rowBytes = size_t(a.width) * 3;
  const uint8_t* pa = a.rgb.data();
  const uint8_t* pb = b.rgb.data();
  int top = 0, bottom = a.height - 1;
  while (top < a.height && std::memcmp(pa + top * rowBytes, pb + top * rowBytes, rowBytes) == 0) ++top;
  if (top == a.height) return false;
  while (std::memcmp(pa + bottom * rowBytes, pb + bottom * rowBytes, rowBytes) == 0) --bottom;
  int left = a.width, right = -1;
  for (int r = top; r <= bottom; ++r) {
    const uint8_t* ra = pa + r * rowBytes;
    const uint8_t* rb = pb + r * rowBytes;
    for (int c = 0; c < left; ++c) {
      if (std::memcmp(ra + c * 3, rb + c * 3, 3) != 0) {
        left = c;
        break;
      }
    }
    for (int c = a.width - 1; c > right; --c) {
      if (std::memcmp(ra + c * 3, rb + c * 3, 3) != 0) {
        right = c;
        break;
      }
    }
  }
  x = uint32_t(left);
  y = uint32_t(top);
  width = uint32_t(right - left + 1);
  height = uint32_t(bottom - top + 1);
  return true;
}

std::string CannotWrite(const ApngStream& stream, int number) {
  return host::CannotWrite(stream.path, number != 0 ? std::strerror(number) : "");
}

// The waiting frame into the spool.
bool FlushPending(ApngStream& stream, std::string& error) {
  if (!stream.pending) return true;
  stream.pending = false;
  const std::vector<uint8_t> control =
      FrameControl(stream.sequence++, stream.width, stream.height, stream.x, stream.y, stream.delay,
                   stream.blend);
  std::vector<uint8_t> sequence;
  Put32(sequence, stream.sequence++);
  errno = 0;
  if (!WriteChunk(stream.spool, "fcTL", control) ||
      !WriteChunk(stream.spool, "fdAT", sequence, stream.data.data(), stream.data.size())) {
    error = CannotWrite(stream, errno);
    return false;
  }
  stream.spoolBytes += control.size() + sequence.size() + stream.data.size() + 24;
  return true;
}

bool Fail(ApngStream& stream, std::string& error, const std::string& why) {
  error = why;
  ApngAbandon(stream);
  return false;
}

}  // namespace

bool ApngBegin(ApngStream& stream, const std::string& path, std::string& error, int level) {
  ApngAbandon(stream);
  stream = ApngStream{};
  stream.path = path;
  stream.level = level;
  // The spool lives beside the target, on the disk the result goes to, and
  // has no name from the start: whatever ends the process, nothing stays.
  stream.spool = CreateScratchBeside(path, error);
  return stream.spool != nullptr;
}

bool ApngAddFrame(ApngStream& stream, const machine::Picture& picture, std::string& error) {
  if (stream.spool == nullptr) {
    error = host::CannotWrite(stream.path, "not begun");
    return false;
  }
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < size_t(picture.width) * picture.height * 3) {
    return Fail(stream, error, host::CannotWrite(stream.path, "empty picture"));
  }
  ++stream.retraces;
  if (stream.frames == 0) {
    stream.first = picture;
    stream.previous = picture;
    stream.firstDelay = 1;
    stream.frames = 1;
    stream.canvasWidth = picture.width;
    stream.canvasHeight = picture.height;
    return true;
  }
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t blend = kBlendOver;
  if (picture.width == stream.previous.width && picture.height == stream.previous.height) {
    if (ChangedRectangle(stream.previous, picture, x, y, width, height)) {
      Changes(stream.previous, picture, x, y, width, height, stream.rgba);
    } else {
      uint32_t& delay = stream.pending ? stream.delay : stream.firstDelay;
      if (delay < kLongestDelay) {
        ++delay;
        return true;
      }
      // The same picture again, as a frame of one pixel.
      width = height = 1;
      Opaque(picture, 0, 0, 1, 1, stream.rgba);
    }
  } else {
    // A new size: the frame covers the old picture and the new one, black
    // where the new one does not reach, so that the canvas outside the
    // picture shown is always black.
    width = uint32_t(std::max(picture.width, stream.previous.width));
    height = uint32_t(std::max(picture.height, stream.previous.height));
    Opaque(picture, 0, 0, width, height, stream.rgba);
    blend = kBlendSource;
  }
  if (!FlushPending(stream, error)) return Fail(stream, error, error);
  if (!EncodeRows(stream.rgba.data(), width, height, stream.level, stream.rows, stream.data)) {
    return Fail(stream, error, host::CannotWrite(stream.path, "out of memory"));
  }
  stream.pending = true;
  stream.x = x;
  stream.y = y;
  stream.width = width;
  stream.height = height;
  stream.delay = 1;
  stream.blend = blend;
  ++stream.frames;
  stream.previous = picture;
  stream.canvasWidth = std::max(stream.canvasWidth, picture.width);
  stream.canvasHeight = std::max(stream.canvasHeight, picture.height);
  return true;
}

bool ApngEnd(ApngStream& stream, std::string& error, const TakenName* over) {
  if (stream.spool == nullptr || stream.frames == 0) {
    return Fail(stream, error, host::CannotWrite(stream.path, "no frames"));
  }
  if (!FlushPending(stream, error)) return Fail(stream, error, error);
  errno = 0;
  if (std::fflush(stream.spool) != 0 || std::ferror(stream.spool)) {
    return Fail(stream, error, CannotWrite(stream, errno));
  }
  // The first frame is the PNG's own image, the size of the canvas.
  Opaque(stream.first, 0, 0, uint32_t(stream.canvasWidth), uint32_t(stream.canvasHeight), stream.rgba);
  if (!EncodeRows(stream.rgba.data(), uint32_t(stream.canvasWidth), uint32_t(stream.canvasHeight),
                  stream.level, stream.rows, stream.data)) {
    return Fail(stream, error, host::CannotWrite(stream.path, "out of memory"));
  }
  const auto writeFile = [&](FILE* file, std::string& why) {
    std::vector<uint8_t> header;
    Put32(header, uint32_t(stream.canvasWidth));
    Put32(header, uint32_t(stream.canvasHeight));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    std::vector<uint8_t> animation;
    Put32(animation, stream.frames);
    Put32(animation, 0);  // played over and over
    if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature ||
        !WriteChunk(file, "IHDR", header) || !WriteChunk(file, "acTL", animation) ||
        !WriteChunk(file, "fcTL",
                    FrameControl(0, uint32_t(stream.canvasWidth), uint32_t(stream.canvasHeight), 0,
                                 0, stream.firstDelay, kBlendSource)) ||
        !WriteChunk(file, "IDAT", {}, stream.data.data(), stream.data.size())) {
      why = std::strerror(errno);
      return false;
    }
    // The spool, from its start, through a descriptor of its own.
    const int spool = fileno(stream.spool);
    if (lseek(spool, 0, SEEK_SET) != 0) {
      why = std::strerror(errno);
      return false;
    }
    std::vector<char> block(1 << 16);
    for (uint64_t left = stream.spoolBytes; left > 0;) {
      const ssize_t got = read(spool, block.data(), size_t(std::min<uint64_t>(left, block.size())));
      if (got <= 0) {
        why = got < 0 ? std::strerror(errno) : "the spool ended early";
        return false;
      }
      if (std::fwrite(block.data(), 1, size_t(got), file) != size_t(got)) {
        why = std::strerror(errno);
        return false;
      }
      left -= uint64_t(got);
    }
    return WriteChunk(file, "IEND", {});
  };
  const bool written = over != nullptr ? WriteOverTakenName(*over, error, writeFile)
                                       : WriteFileWhole(stream.path, error, writeFile);
  ApngAbandon(stream);
  return written;
}

void ApngAbandon(ApngStream& stream) {
  if (stream.spool) std::fclose(stream.spool);
  stream.spool = nullptr;
  stream.pending = false;
  stream.first = {};
  stream.previous = {};
  stream.data = {};
  stream.rows = {};
  stream.rgba = {};
}

}  // namespace host
