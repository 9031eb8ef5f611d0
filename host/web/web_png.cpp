// WritePng of host/png.h for the web build: a script's `shot NAME` (and
// `shot-virtual NAME`) puts a PNG data URL under NAME in dosRun.shots.
#include "host/web/web_png.h"

#include <emscripten.h>

#include "host/png.h"

EM_JS(void, JsPng, (const char* name, const uint8_t* rgb, int width, int height, int download), {
  Module.dosHost.png(UTF8ToString(name), HEAPU8.subarray(rgb, rgb + width * height * 3), width, height,
                     !!download);
});

namespace host {

bool WritePng(const std::string& path, const machine::Picture& picture, std::string&) {
  JsPng(path.c_str(), picture.rgb.data(), picture.width, picture.height, 0);
  return true;
}

void DownloadPng(const std::string& name, const machine::Picture& picture) {
  JsPng(name.c_str(), picture.rgb.data(), picture.width, picture.height, 1);
}

}  // namespace host
