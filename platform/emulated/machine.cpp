// Power-on, the interrupt and far-call dispatch, ports and the interrupt
// flag, and the host's view of the devices.
#include <cstdlib>

#include "platform/emulated/devices.h"

namespace platform {
bool interruptsEnabled = true;
machine::EndHandler endHandler = nullptr;

void SetInterruptFlag(bool enabled) {
  if (enabled == interruptsEnabled) return;
  ClockInterruptFlag(enabled);
  interruptsEnabled = enabled;
  if (enabled) {
    MouseTakeHeldInput();
    MouseDeliverPending();
  }
}
}  // namespace platform

namespace machine {

std::vector<std::string> BuiltinAdapters() { return {"default", "truecolour32"}; }

bool CheckAdapter(const std::string& adapter, std::string& error, std::vector<uint8_t>* capture,
                  AdapterFault* fault) {
  platform::AdapterProfile profile;
  return platform::LoadAdapterProfile(adapter, nullptr, profile, error, capture, fault);
}

bool PowerOn(const Settings& settings, std::string& error) {
  platform::AdapterProfile profile;
  const std::vector<uint8_t>* capture = settings.adapterCapture.empty() ? nullptr : &settings.adapterCapture;
  if (!platform::LoadAdapterProfile(settings.adapter, capture, profile, error)) return false;
  profile.windowFunctionMasksInterrupts = settings.windowFunctionMasksInterrupts;
  platform::interruptsEnabled = true;
  platform::ClockPowerOn();
  platform::RandomPowerOn(settings);
  platform::VideoPowerOn(profile);
  platform::MousePowerOn();
  platform::KeyboardPowerOn();
  platform::DosPowerOn(settings);
  return true;
}

// Whoever holds the span may write anywhere in it.
std::span<uint8_t> VideoMemory() {
  platform::video.handedOut = true;
  return {platform::video.memory.data(), platform::video.installed};
}
uint32_t VideoMemoryBytes() { return platform::video.installed; }
uint64_t WindowMoves() { return platform::video.windowMoves; }
uint64_t WindowInterruptCalls() { return platform::video.windowInterruptCalls; }
uint32_t WindowPosition() { return platform::video.windowPosition; }
bool InterruptsEnabled() { return platform::interruptsEnabled; }

void SetEndHandler(EndHandler handler) { platform::endHandler = handler; }

void EndProgram(int code) {
#ifdef TANKFIELD_END_BY_HANDLER
  if (platform::endHandler != nullptr) platform::endHandler(code);
  std::exit(code);  // no handler, or one that came back
#else
  throw ProgramEnd{code};
#endif
}

}  // namespace machine

namespace pc {

// An interrupt handler or a far procedure of the BIOS may return with the
// interrupt flag other than it found it (SeaVGABIOS's window function ends
// with interrupts off): Intr and CallFar give the caller its own back, as
// DosCall does on DOS (platform/dos/crt0.S).

void Intr(uint8_t vector, Registers& regs) {
  platform::Tick();
  const bool enabled = platform::interruptsEnabled;
  switch (vector) {
    case 0x10: platform::VideoInterrupt(regs); break;
    case 0x33: {
      const Registers in = regs;
      platform::MouseInterrupt(regs);
      // Position and buttons, and motion counters that were zero already
      // (reading them zeroes them): polls.
      if (in.ax == 0x03 || (in.ax == 0x0B && regs.cx == 0 && regs.dx == 0)) {
        platform::Polled(platform::InterruptPoll(vector, in, regs));
      }
      break;
    }
    default: break;
  }
  platform::SetInterruptFlag(enabled);
}

void CallFar(uint32_t address, Registers& regs) {
  platform::Tick();
  const bool enabled = platform::interruptsEnabled;
  platform::VideoFarCall(address, regs);
  platform::SetInterruptFlag(enabled);
}

void SetWindow(uint32_t address, uint16_t window, uint16_t position) {
  Registers regs;
  regs.ax = 0x4F05;
  regs.bx = window;
  regs.dx = position;
  CallFar(address, regs);
}

uint8_t PortIn8(uint16_t port) {
  platform::Tick();
  const uint8_t value = platform::VgaPortIn(port);
  // Every read but the DAC's data register, which steps its index, is a
  // poll; the retrace bit holds until the end of a retrace under way.
  if (port != 0x3C9) {
    platform::PollRecord record;
    record.kind = platform::PollRecord::kPort;
    record.number = port;
    record.out[0] = value;
    const uint64_t end = platform::RetraceEnd();
    platform::Polled(record, port == 0x3DA && platform::InVerticalRetrace() ? end : platform::kAnswerHolds);
  }
  return value;
}

void PortOut8(uint16_t port, uint8_t value) {
  platform::Tick();
  platform::VgaPortOut(port, value);
}

void PortOut16(uint16_t port, uint16_t value) {
  platform::Tick();
  platform::VgaPortOut(port, uint8_t(value));
  platform::VgaPortOut(uint16_t(port + 1), uint8_t(value >> 8));
}

void DisableInterrupts() {
  platform::Tick();
  platform::SetInterruptFlag(false);
}

void EnableInterrupts() {
  platform::Tick();
  platform::SetInterruptFlag(true);
}

}  // namespace pc

namespace machine {

uint8_t SequencerRegister(uint8_t index) { return platform::video.sequencer[index & 7]; }
uint8_t GraphicsRegister(uint8_t index) { return platform::video.graphics[index & 15]; }
uint8_t BlockSpecifier() { return platform::video.blockSpecifier; }
std::span<const uint8_t> CharacterGenerator() { return {platform::video.plane2.data(), platform::kWindowBytes}; }
std::span<uint16_t> TextScreen() { return platform::video.text; }

}  // namespace machine
