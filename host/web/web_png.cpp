// WritePng of host/outputs/png.h for the web build: a script's `shot NAME` (and
// `shot-virtual NAME`) puts a PNG data URL under NAME in dosRun.shots.
// The browser encodes each shot while the program waits for it (Asyncify:
// the page has its turn meanwhile), so that many shots at one retrace never
// hold the page still; a run keeps a bounded number and size of them
// (dosrun.js: kMaxShots, kMaxShotBytes), and a shot beyond is refused as
// one that cannot be written.
#include "host/web/web_png.h"

#include <emscripten.h>

#include <cstdio>

#include "host/outputs/file_write.h"
#include "host/outputs/png.h"

// A shot for the test API: 0 once it is queued, 1 when the run keeps as
// many shots as it may, 2 when they hold as many bytes as they may.
EM_ASYNC_JS(int, JsShot, (const char* name, const uint8_t* rgb, int width, int height), {
  return await Module.dosHost.shot(UTF8ToString(name), HEAPU8.slice(rgb, rgb + width * height * 3), width,
                                   height);
});

EM_JS(void, JsDownloadPng, (const char* name, const uint8_t* rgb, int width, int height), {
  Module.dosHost.downloadPng(UTF8ToString(name), HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
});

EM_JS(double, JsShotLimit, (int bytes), { return Module.dosHost.shotLimit(!!bytes); });

namespace host {

bool WritePng(const std::string& path, const machine::Picture& picture, std::string& error) {
  const int refused = JsShot(path.c_str(), picture.rgb.data(), picture.width, picture.height);
  if (refused == 0) return true;
  char limit[64];
  if (refused == 1) {
    std::snprintf(limit, sizeof limit, "%.0f shots", JsShotLimit(0));
  } else {
    std::snprintf(limit, sizeof limit, "%.0f MB of shots", JsShotLimit(1) / (1024.0 * 1024.0));
  }
  error = CannotWrite(path, std::string("the page keeps at most ") + limit + " of one run");
  return false;
}

void DownloadPng(const std::string& name, const machine::Picture& picture) {
  JsDownloadPng(name.c_str(), picture.rgb.data(), picture.width, picture.height);
}

}  // namespace host
