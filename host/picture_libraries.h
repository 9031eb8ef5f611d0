// libpng and zlib, opened the first time the host writes or reads a PNG
// picture or a video capture: a run that takes no picture never loads
// them, and starts that much sooner.
#pragma once

#include <png.h>
#include <zlib.h>

#include <string>

namespace host {

// The libpng functions the host calls.
struct PngFunctions {
  decltype(&png_create_write_struct) create_write_struct;
  decltype(&png_create_read_struct) create_read_struct;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_destroy_write_struct) destroy_write_struct;
  decltype(&png_destroy_read_struct) destroy_read_struct;
  decltype(&png_set_longjmp_fn) set_longjmp_fn;
  decltype(&png_longjmp) longjmp;
  decltype(&png_get_error_ptr) get_error_ptr;
  decltype(&png_init_io) init_io;
  decltype(&png_set_IHDR) set_IHDR;
  decltype(&png_write_info) write_info;
  decltype(&png_write_image) write_image;
  decltype(&png_write_end) write_end;
  decltype(&png_read_info) read_info;
  decltype(&png_set_expand) set_expand;
  decltype(&png_set_strip_16) set_strip_16;
  decltype(&png_set_strip_alpha) set_strip_alpha;
  decltype(&png_set_gray_to_rgb) set_gray_to_rgb;
  decltype(&png_read_update_info) read_update_info;
  decltype(&png_get_image_width) get_image_width;
  decltype(&png_get_image_height) get_image_height;
  decltype(&png_read_image) read_image;
  decltype(&png_read_end) read_end;
};

// The zlib functions the host calls.
struct ZlibFunctions {
  decltype(&::crc32) crc32;
  decltype(&::compressBound) compressBound;
  decltype(&::compress2) compress2;
};

// The functions, the library opened on the first call; nullptr with
// `error` saying why when it cannot be opened (then every later call
// tries again).
const PngFunctions* Png(std::string& error);
const ZlibFunctions* Zlib(std::string& error);

}  // namespace host
