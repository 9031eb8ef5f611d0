// The hlstest executable: the host's options, then the driver's start-up
// and the main routine on the emulated PC.
#include "hlstest/hlstest.h"
#include "host/host.h"
#include "vesa/framebuffer.h"
#include "vesa/modes.h"

namespace {

void RunHlsTest() {
  vesa::InitDriver();
  hlstest::HlsTestMain();
}

// What a shot-virtual takes: the driver's drawing area of its current page.
host::DrawingArea DrawingArea() {
  return {vesa::PageOrigin, uint32_t{vesa::MaxX} + 1, uint32_t{vesa::MaxY} + 1};
}

}  // namespace

int main(int argc, char** argv) {
  host::Program program{"hlstest", "1.0.0", RunHlsTest, {}, DrawingArea};
  return host::Run(argc, argv, program);
}
