// Virtual time, the vertical retrace and its hook, the fast-forward of
// polling loops, the BIOS clock and the random generator.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/emulated/devices.h"

namespace platform {
namespace {

constexpr uint64_t kRetraceMicros = 64;
constexpr uint32_t kTicksPerDay = 0x1800B0;  // BIOS timer ticks in 24 hours

uint64_t now = 0;
uint64_t frame = 0;       // the frame under way; frames 1, 2, ... began a retrace
uint64_t nextFrame = 0;   // virtual microsecond at which frame + 1 begins
machine::RetraceHook hook = nullptr;
bool inHook = false;
// The host's time at power-on; its local time of day (which reads the time
// zone, a file) is worked out when a program first asks the clock.
std::time_t hostTimeAtPowerOn = 0;
bool timeOfDayKnown = false;
uint64_t microsSinceMidnightAtPowerOn = 0;
uint32_t seed = 0;
machine::Settings settingsAtPowerOn;
// The BIOS counts a tick when the timer's interrupt is taken: while
// interrupts are off the count stands at the ticks taken before; when they
// come on again the one tick that waited is taken, and any others that
// fell due meanwhile are lost.
uint64_t lostTicks = 0;
uint64_t maskedAt = 0;  // virtual microsecond at which interrupts went off
constexpr uint64_t kMicrosPerTick = 54925;  // a tick's length, rounded down

// Clears the busy flag also when the hook ends the program by throwing.
struct HookGuard {
  HookGuard() { inHook = true; }
  ~HookGuard() { inHook = false; }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
};

// ------------------------------------------------------ polling, fast-forwarded
//
// A program that waits asks the same questions over and over: the status
// register for the retrace bit, the mouse for its buttons, the keyboard
// for a key, one microsecond a call. Nothing but the program's own calls
// and the retrace hook (where the host brings input) changes the machine,
// and polls change nothing, so once the latest polls form a cycle of the
// same questions with the same answers, that cycle would go on unchanged
// until the next moment an answer can change by itself: the next frame
// start (the hook, the retrace bit), the end of the retrace, or the next
// BIOS clock tick, as the polls of the cycle said. Virtual time then jumps
// by whole cycles to the last round that ends before that moment. The call
// that follows is made at the same virtual microsecond, in the same place
// of the cycle, with the same machine state, as without the jump; only the
// rounds in between are left out, each of which would have been asked and
// answered the same way and changed nothing.
//
// What this takes from a program: a stretch of kProofPolls polls that
// repeats with a period of at most kMaxCycle calls is a loop that goes on
// until an answer changes. It must not count the rounds of such a loop (on
// a real PC that count depends on the processor anyway), nor do anything
// between the polls whose effect depends on how often it is done. The
// host must look at the clock (machine::Now, machine::Retraces) only from
// the retrace hook: a look at any other time ends the run of polls, so
// that it sees the time of every call.
constexpr int kMaxCycle = 16;
constexpr int kProofPolls = 64;
constexpr int kRing = 128;  // at least kProofPolls + kMaxCycle, a power of 2

struct PollRun {
  PollRecord records[kRing];
  uint64_t holds[kRing] = {};
  uint64_t length = 0;      // polls in the run
  uint64_t lastAt = 0;      // virtual microsecond of the latest
  uint64_t frame = 0;
  // repeats[p]: how many of the latest polls equal the one p before.
  int repeats[kMaxCycle + 1] = {};
};
PollRun run;

void EndRun() { run.length = 0; }

uint64_t MicrosSinceMidnightAtPowerOn() {
  if (!timeOfDayKnown) {
    std::tm local{};
    localtime_r(&hostTimeAtPowerOn, &local);
    microsSinceMidnightAtPowerOn =
        (uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec)) * 1000000;
    timeOfDayKnown = true;
  }
  return microsSinceMidnightAtPowerOn;
}

// Timer ticks that fell due since midnight (18.2065 a second) up to the
// virtual microsecond `at`, interrupts or not.
uint64_t TicksDue(uint64_t at) { return (MicrosSinceMidnightAtPowerOn() + at) * 182065 / 10000000000ull; }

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

uint64_t RetraceEnd() { return FrameStart(frame) + kRetraceMicros; }

void WaitForFrame() {
  EndRun();
  if (now + machine::kMicrosPerCall < nextFrame) now = nextFrame - machine::kMicrosPerCall;
  Tick();
}

PollRecord InterruptPoll(uint8_t vector, const pc::Registers& in, const pc::Registers& out) {
  PollRecord r;
  r.kind = PollRecord::kInterrupt;
  r.number = vector;
  const pc::Registers* both[2] = {&in, &out};
  uint16_t* to[2] = {r.in, r.out};
  for (int i = 0; i < 2; ++i) {
    const pc::Registers& g = *both[i];
    const uint16_t values[9] = {g.ax, g.bx, g.cx, g.dx, g.si, g.di, g.bp, g.ds, g.es};
    std::copy(values, values + 9, to[i]);
  }
  r.buffer = out.buffer;
  r.procedure = out.procedure;
  return r;
}

void Polled(const PollRecord& record, uint64_t holdsUntil) {
  if (inHook) {  // the hook's own calls are no loop of the program
    EndRun();
    return;
  }
  if (run.length == 0 || now != run.lastAt + machine::kMicrosPerCall || frame != run.frame) {
    run.length = 0;
    run.frame = frame;
    std::fill(std::begin(run.repeats), std::end(run.repeats), 0);
  }
  const uint64_t i = run.length++;
  run.records[i % kRing] = record;
  run.holds[i % kRing] = holdsUntil;
  run.lastAt = now;
  int cycle = 0;
  for (int p = 1; p <= kMaxCycle && uint64_t(p) <= i; ++p) {
    if (run.records[(i - p) % kRing] == record) {
      if (++run.repeats[p] >= kProofPolls - p && cycle == 0) cycle = p;
    } else {
      run.repeats[p] = 0;
    }
  }
  if (cycle == 0) return;
  // Every question of the cycle keeps its answer until `until`.
  uint64_t until = nextFrame;
  for (int j = 0; j < cycle; ++j) until = std::min(until, run.holds[(i - uint64_t(j)) % kRing]);
  const uint64_t round = uint64_t(cycle) * machine::kMicrosPerCall;
  if (until <= now + round) return;
  now += (until - 1 - now) / round * round;
  run.lastAt = now;
}

void ClockInterruptFlag(bool enabled) {
  if (!enabled) {
    maskedAt = now;
    return;
  }
  // Shorter than a tick: at most one fell due, and it is taken now (the
  // time of day need not be known for that).
  if (now - maskedAt < kMicrosPerTick) return;
  const uint64_t due = TicksDue(now), dueWhenMasked = TicksDue(maskedAt);
  if (due > dueWhenMasked + 1) lostTicks += due - dueWhenMasked - 1;
}

void ClockPowerOn() {
  EndRun();
  lostTicks = 0;
  maskedAt = 0;
  now = 0;
  frame = 0;
  nextFrame = FrameStart(1);
  hostTimeAtPowerOn = std::time(nullptr);
  timeOfDayKnown = false;
}

void RandomPowerOn(const machine::Settings& settings) {
  seed = 0;
  settingsAtPowerOn = settings;
}

}  // namespace platform

namespace machine {

// A look at the clock from outside: the calls after it are timed one by one.
uint64_t Now() {
  platform::EndRun();
  return platform::now;
}
uint64_t Retraces() {
  platform::EndRun();
  return platform::frame;
}
void SetRetraceHook(RetraceHook hook) { platform::hook = hook; }

uint32_t SeedFromClock() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace machine

namespace pc {

uint32_t ClockTicks() {
  platform::Tick();
  const uint64_t atPowerOn = platform::MicrosSinceMidnightAtPowerOn();
  const uint64_t due = platform::TicksDue(platform::now);
  const bool counting = platform::interruptsEnabled;
  const uint64_t taken = (counting ? due : platform::TicksDue(platform::maskedAt)) - platform::lostTicks;
  const uint32_t answer = uint32_t(taken % platform::kTicksPerDay);
  // The answer changes at the first microsecond of the next tick, or, with
  // interrupts off, only when a call sets the flag again.
  const uint64_t nextTick = ((due + 1) * 10000000000ull + 182064) / 182065;
  platform::PollRecord record;
  record.kind = platform::PollRecord::kClock;
  record.out[0] = uint16_t(answer);
  record.out[1] = uint16_t(answer >> 16);
  platform::Polled(record, counting ? nextTick - atPowerOn : platform::kAnswerHolds);
  return answer;
}

void Randomize() {
  platform::Tick();
  if (platform::settingsAtPowerOn.fixedSeed) {
    platform::seed = platform::settingsAtPowerOn.seed;
  } else {
    platform::seed = machine::SeedFromClock();
  }
}

uint16_t Random(uint16_t n) {
  platform::Tick();
  platform::seed = platform::seed * 134775813u + 1u;
  return uint16_t((uint64_t(platform::seed) * n) >> 32);
}

}  // namespace pc
