#include "host/picture_libraries.h"

#include <dlfcn.h>

#include <cstring>

namespace host {

namespace {

// Opens `soname` and looks up every name of `names` into the slots of
// `table`, in order; false with `error` when the library or a name is
// missing.
template <typename Table, size_t N>
bool Load(const char* soname, const char* const (&names)[N], Table& table, std::string& error) {
  static_assert(sizeof(Table) == N * sizeof(void*), "one name per function");
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = std::string("cannot load ") + soname + (why ? std::string(": ") + why : std::string());
    return false;
  }
  void* slots[N];
  for (size_t i = 0; i < N; ++i) {
    slots[i] = dlsym(library, names[i]);
    if (slots[i] == nullptr) {
      error = std::string(soname) + " has no " + names[i];
      dlclose(library);
      return false;
    }
  }
  static_assert(sizeof slots == sizeof table);
  std::memcpy(&table, slots, sizeof table);
  return true;
}

constexpr const char* kPngNames[] = {
    "png_create_write_struct", "png_create_read_struct", "png_create_info_struct", "png_destroy_write_struct",
    "png_destroy_read_struct", "png_set_longjmp_fn",     "png_longjmp",            "png_get_error_ptr",
    "png_init_io",             "png_set_IHDR",           "png_write_info",         "png_write_image",
    "png_write_end",           "png_read_info",          "png_set_expand",         "png_set_strip_16",
    "png_set_strip_alpha",     "png_set_gray_to_rgb",    "png_read_update_info",   "png_get_image_width",
    "png_get_image_height",    "png_read_image",         "png_read_end",
};
constexpr const char* kZlibNames[] = {"crc32", "compressBound", "compress2"};

PngFunctions png;
bool pngLoaded = false;
ZlibFunctions zlib;
bool zlibLoaded = false;

}  // namespace

const PngFunctions* Png(std::string& error) {
  if (!pngLoaded) pngLoaded = Load("libpng16.so.16", kPngNames, png, error);
  return pngLoaded ? &png : nullptr;
}

const ZlibFunctions* Zlib(std::string& error) {
  if (!zlibLoaded) zlibLoaded = Load("libz.so.1", kZlibNames, zlib, error);
  return zlibLoaded ? &zlib : nullptr;
}

}  // namespace host
