#include "host/window_input.h"

#include <algorithm>
#include <cmath>

#include "platform/machine.h"

namespace host {

void AddMotion(MickeyAccumulator& accumulator, int hostDx, int hostDy) {
  accumulator.restX += hostDx * accumulator.sensitivityX;
  accumulator.restY += hostDy * accumulator.sensitivityY;
}

void TakeMickeys(MickeyAccumulator& accumulator, int& dx, int& dy) {
  // At most what a 16-bit motion counter (and a script move) can carry in
  // one go; the rest stays for the next retrace.
  const double wholeX = std::clamp(std::trunc(accumulator.restX), -32767.0, 32767.0);
  const double wholeY = std::clamp(std::trunc(accumulator.restY), -32767.0, 32767.0);
  accumulator.restX -= wholeX;
  accumulator.restY -= wholeY;
  dx = static_cast<int>(wholeX);
  dy = static_cast<int>(wholeY);
}

void ClearMotion(MickeyAccumulator& accumulator) {
  accumulator.restX = 0.0;
  accumulator.restY = 0.0;
}

int64_t RetraceDeadline(RetracePacer& pacer, uint64_t retrace, int64_t nowMicros) {
  // Counting from the origin avoids drift: at 60 a second, retraces 1, 2 and 3 fall at 16666,
  // 33333 and 50000. The origin is captured by reference, so the second call sees a moved one.
  auto due = [&] {
    // Exact per retrace: 1,000,000 / 60 is not whole, so count in sixtieths.
    const auto frames = static_cast<int64_t>(retrace - pacer.originRetrace);
    return pacer.originMicros + frames * 1000000 / machine::kRetracesPerSecond;
  };
  // The order matters: due() subtracts unsigned numbers, so an earlier retrace must be caught
  // first.
  if (!pacer.started || retrace < pacer.originRetrace || nowMicros - due() > kMaxLagMicros) {
    pacer.started = true;
    pacer.originMicros = nowMicros;
    pacer.originRetrace = retrace;
  }
  const int64_t deadline = due();
  // A smaller lag returns now but keeps the origin, so the following retraces catch up.
  return deadline > nowMicros ? deadline : nowMicros;
}

}  // namespace host
