// The adapter's 8 x 16 font, converted at build time from the console font.
#include "platform/emulated/devices.h"

namespace platform {

const uint8_t kFont8x16[4096] = {
#include "font8x16.inc"
};

}  // namespace platform
