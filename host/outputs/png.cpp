/*
 * Encodes and decodes 8-bit RGB pictures through libpng. Both writers first refuse a picture with
 * too few pixels, then give the file writer a callback that encodes into the file it is handed.
 * Reading opens the file itself and has libpng convert the pixels to the same packed layout. In
 * both directions a libpng failure jumps back to the setjmp of the running function, which frees
 * the structs and returns false.
 */
#include "host/outputs/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/outputs/file_write.h"
#include "host/host.h"

namespace host {

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors through longjmp; the handlers below keep the
// message and the callers test setjmp.
void OnError(png_structp png, png_const_charp message) {
  // This is the caller's pngError, handed over when the struct was created. The text is copied
  // before the jump, because an error handler must not return to libpng.
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The PNG stream into an open file; false with `error` set on failure.
bool WritePngTo(FILE* file, const machine::Picture& picture, std::string& error) {
  std::string pngError;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // Filled before setjmp, so a jump back passes over no destructor and finds the array unchanged.
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // Rows are packed without padding: in a picture 320 pixels wide, row 2 starts at byte 2 * 320
    // * 3 = 1920.
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(
        picture.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // A write the system refused says why (a full disk, "File too
    // large"), not libpng's "Write Error".
    error = std::ferror(file) && errno != 0 ? std::strerror(errno) : pngError;
    return false;
  }
  // Cleared so that a value left by an earlier call is not reported as the reason a write failed.
  errno = 0;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// True, with `error` set, when the picture cannot be written. A 320 x 200 picture needs 192000
// bytes; with fewer the row pointers would run past the buffer, while extra bytes are ignored.
bool Empty(const machine::Picture& picture, const std::string& path, std::string& error) {
  if (picture.width > 0 && picture.height > 0 &&
      picture.rgb.size() >= static_cast<size_t>(picture.width) * picture.height * 3) {
    return false;
  }
  error = CannotWrite(path, "empty picture");
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const machine::Picture& picture, std::string& error) {
  if (Empty(picture, path, error)) return false;
  return WriteFileWhole(path, error, [&](FILE* file, std::string& why) { return WritePngTo(file, picture, why); });
}

bool WritePngOverTakenName(const TakenName& taken, const machine::Picture& picture, std::string& error) {
  if (Empty(picture, taken.path, error)) return false;
  return WriteOverTakenName(taken, error,
                            [&](FILE* file, std::string& why) { return WritePngTo(file, picture, why); });
}

bool ReadPng(const std::string& path, machine::Picture& picture, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + EchoName(path);
    return false;
  }
  std::string pngError;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "cannot read " + EchoName(path) + ": out of memory";
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot read " + EchoName(path) + ": " + pngError;
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // These conversions must be requested before png_read_update_info, which applies them to `info`.
  // Together they leave three bytes a pixel, the row size the pointers below assume; transparency
  // expanded to alpha here is stripped again two steps on.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
  rows.resize(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    rows[static_cast<size_t>(y)] =
        picture.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace host
