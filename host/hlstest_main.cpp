// The hlstest executable: the host's options, then the driver's start-up
// and the main routine on the emulated PC.
#include "hlstest/hlstest.h"
#include "host/driver_area.h"
#include "host/host.h"
#include "vesa/modes.h"

namespace {

void RunHlsTest() {
  vesa::InitDriver();
  hlstest::HlsTestMain();
}

}  // namespace

int main(int argc, char** argv) {
  host::Program program{"hlstest", "1.0.0", RunHlsTest, {}, host::DriverDrawingArea};
  return host::Run(argc, argv, program);
}
