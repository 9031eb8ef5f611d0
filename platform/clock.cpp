// Virtual time, the vertical retrace and its hook, the BIOS clock and the
// random generator.
#include <chrono>
#include <ctime>

#include "platform/devices.h"

namespace platform {
namespace {

constexpr uint64_t kRetraceMicros = 64;
constexpr uint32_t kTicksPerDay = 0x1800B0;  // BIOS timer ticks in 24 hours

uint64_t now = 0;
uint64_t frame = 0;       // the frame under way; frames 1, 2, ... began a retrace
uint64_t nextFrame = 0;   // virtual microsecond at which frame + 1 begins
machine::RetraceHook hook = nullptr;
bool inHook = false;
uint64_t microsSinceMidnightAtPowerOn = 0;
uint32_t seed = 0;
machine::Settings settingsAtPowerOn;

// Clears the busy flag also when the hook ends the program by throwing.
struct HookGuard {
  HookGuard() { inHook = true; }
  ~HookGuard() { inHook = false; }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
};

uint64_t HostMicrosSinceMidnight() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return (uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec)) * 1000000;
}

}  // namespace

void Tick() {
  now += machine::kMicrosPerCall;
  if (now < nextFrame) return;
  ++frame;
  nextFrame = FrameStart(frame + 1);
  if (hook != nullptr && !inHook) {
    HookGuard guard;
    hook();
  }
}

bool InVerticalRetrace() { return now - FrameStart(frame) < kRetraceMicros; }

void ClockPowerOn() {
  now = 0;
  frame = 0;
  nextFrame = FrameStart(1);
  microsSinceMidnightAtPowerOn = HostMicrosSinceMidnight();
}

void RandomPowerOn(const machine::Settings& settings) {
  seed = 0;
  settingsAtPowerOn = settings;
}

}  // namespace platform

namespace machine {

uint64_t Now() { return platform::now; }
uint64_t Retraces() { return platform::frame; }
void SetRetraceHook(RetraceHook hook) { platform::hook = hook; }

}  // namespace machine

namespace pc {

uint32_t ClockTicks() {
  platform::Tick();
  // 18.2065 ticks a second.
  const uint64_t micros = platform::microsSinceMidnightAtPowerOn + platform::now;
  return uint32_t(micros * 182065 / 10000000000ull % platform::kTicksPerDay);
}

void Randomize() {
  platform::Tick();
  if (platform::settingsAtPowerOn.fixedSeed) {
    platform::seed = platform::settingsAtPowerOn.seed;
  } else {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    platform::seed = uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  }
}

uint16_t Random(uint16_t n) {
  platform::Tick();
  platform::seed = platform::seed * 134775813u + 1u;
  return uint16_t((uint64_t(platform::seed) * n) >> 32);
}

}  // namespace pc
