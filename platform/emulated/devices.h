// The emulated PC's devices as the platform's own files share them: the
// virtual clock, the adapter profile, the video adapter's state, and the
// power-on entry of every device. Not for the system's code or the host.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/pc.h"

namespace platform {

// ------------------------------------------------------------ virtual time

// One call into the PC: advances virtual time and, when a frame begins,
// runs the retrace hook (never re-entered).
void Tick();
// Virtual microsecond at which frame n begins.
inline uint64_t FrameStart(uint64_t frame) { return frame * 1000000 / machine::kRetracesPerSecond; }
// Bit 3 of Input Status #1: the first 64 microseconds of every frame.
bool InVerticalRetrace();
// Virtual microsecond at which the current retrace ends (in the past when
// none is under way).
uint64_t RetraceEnd();
// Waits for the next frame start at once: nothing but the retrace hook can
// change the machine before then. The wait costs the virtual time of the
// calls it stands for.
void WaitForFrame();
void ClockPowerOn();

// ------------------------------------------------------------------ polls

// A call into the PC that answered from the machine's state without
// changing any of it (a poll) reports what it was asked and what it
// answered: every register the program gets back, so that two records are
// equal only when the program could not tell the calls apart.
struct PollRecord {
  enum Kind : uint16_t { kPort = 1, kInterrupt, kKeyboard, kClock };
  uint16_t kind = 0;
  uint16_t number = 0;   // port or interrupt vector
  uint16_t in[9] = {};   // ax, bx, cx, dx, si, di, bp, ds, es as the program passed them
  uint16_t out[9] = {};  // ... and as they came back (a port's value in out[0])
  const void* buffer = nullptr;
  pc::FarProcedure procedure = nullptr;
  bool operator==(const PollRecord&) const = default;
};
// The register record of an interrupt poll.
PollRecord InterruptPoll(uint8_t vector, const pc::Registers& in, const pc::Registers& out);
constexpr uint64_t kAnswerHolds = ~uint64_t{0};
// A poll was answered now. `holdsUntil`: the virtual microsecond from
// which the same question may get another answer although no call changes
// anything (the retrace bit at the end of the retrace, the BIOS clock at
// its next tick); the next frame start always counts as one. A run of
// polls that repeats a cycle makes virtual time jump (clock.cpp).
void Polled(const PollRecord& record, uint64_t holdsUntil = kAnswerHolds);

// --------------------------------------------------------- adapter profile

constexpr uint16_t kFirstVesaMode = 0x100;
constexpr int kVesaModeCount = 28;  // 100h..11Bh

// The hardware side of one mode, read from its ModeInfoBlock.
struct ModeGeometry {
  bool settable = false;        // function 01h answers 004Fh and attribute bit 0 is set
  bool graphics = false;        // attribute bit 4
  bool windowB = false;         // WinBAttributes bit 0
  uint8_t memoryModel = 0;      // 0 text, 3 planar, 4 packed, 6 direct colour
  uint32_t granularity = 65536; // bytes per window position unit
  uint32_t winFuncPtr = 0;      // segment:offset of the window function
  uint16_t bytesPerLine = 0;
  uint16_t xResolution = 0, yResolution = 0;
  uint8_t charWidth = 8, charHeight = 16;
  uint8_t bitsPerPixel = 0;     // 15 for 16 bits with a 1-bit reserved field
  uint8_t pixelBytes = 0;       // 0 for planar and text modes
  uint8_t redSize = 0, redPos = 0, greenSize = 0, greenPos = 0, blueSize = 0, bluePos = 0;
};

struct AdapterProfile {
  uint16_t infoStatus = 0x004F;
  std::array<uint8_t, 256> info{};           // VbeInfoBlock as function 00h fills it
  std::array<uint16_t, kVesaModeCount> modeStatus{};
  std::array<std::array<uint8_t, 256>, kVesaModeCount> modeInfo{};
  std::array<ModeGeometry, kVesaModeCount> modes{};
  uint32_t memoryBytes = 0;                  // TotalMemory x 64 KB
  bool windowFunctionMasksInterrupts = false; // its far entry returns with interrupts off
};

// A built-in profile by name, or a file of captured answers (`capture`:
// its bytes already read, or nullptr to read the file; `bytesRead`, when
// given, receives the capture's bytes).
bool LoadAdapterProfile(const std::string& adapter, const std::vector<uint8_t>* capture, AdapterProfile& profile,
                        std::string& error, std::vector<uint8_t>* bytesRead = nullptr,
                        machine::AdapterFault* fault = nullptr);
// Fills the hardware geometry of every mode from its captured block.
void DeriveGeometry(AdapterProfile& profile);

// ------------------------------------------------------------------ video

constexpr uint32_t kWindowBytes = 65536;
constexpr uint32_t kWindowGuard = 16;
constexpr int kTextColumns = 80, kTextRows = 25;

// Zero-filled bytes straight from the system (an anonymous mapping where
// there is one, else calloc): fresh pages are neither written nor faulted
// in until something draws there, so 16 MB of video memory cost only what
// a program touches. Zeroing a range gives its whole pages back to the
// system instead of writing them, so that clearing memory nobody wrote
// costs next to nothing and commits nothing.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  ~ZeroedBytes() { Release(); }
  void Allocate(size_t bytes);
  // Bytes [from, to) read zero afterwards.
  void Zero(size_t from, size_t to);
  uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  void Release();
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

struct VideoState {
  AdapterProfile profile;
  uint32_t installed = 0;             // bytes of video memory
  ZeroedBytes memory;                 // installed + 64 KB + guard, the tail reads FFh
  // Bytes from the start of video memory that may be non-zero: as far as a
  // window has reached since the last clear. Clearing writes zeroes up to
  // there; the rest is still zero. Once the host or a test has been handed
  // the memory (machine::VideoMemory: the window's frame source is, every
  // frame) it may write anywhere, so until the next power-on every clear
  // also zeroes the rest, by giving its pages back (ZeroedBytes::Zero):
  // pages that were never written cost nothing there.
  uint32_t dirty = 0;
  bool handedOut = false;
  std::vector<uint8_t> unmapped;      // 64 KB + guard of FFh: A000h with nothing behind it, made when first shown
  ZeroedBytes plane2;                 // the character generator, 64 KB + guard
  std::array<uint8_t, 768> dac{};     // 256 x (red, green, blue), 6-bit
  std::array<uint16_t, kTextColumns * kTextRows> text{};  // character | attribute << 8
  std::array<uint8_t, 8> sequencer{};
  std::array<uint8_t, 16> graphics{};
  uint8_t sequencerIndex = 0, graphicsIndex = 0;
  uint8_t dacReadIndex = 0, dacWriteIndex = 0, dacComponent = 0;
  uint8_t blockSpecifier = 0;
  bool textMode = true;
  int modeIndex = -1;                 // current VESA mode - 100h, -1 in text mode
  uint32_t lineBytes = 0;
  uint32_t startX = 0, startY = 0;
  uint32_t windowPosition = 0;
  uint64_t windowMoves = 0, windowInterruptCalls = 0;
};
extern VideoState video;

extern const uint8_t kFont8x16[4096];
extern const uint8_t kDefaultDac[768];

void VideoPowerOn(const AdapterProfile& profile);
void VideoInterrupt(pc::Registers& regs);
// The mode's window function reached by a far call; false for an address
// the BIOS never handed out.
bool VideoFarCall(uint32_t address, pc::Registers& regs);
uint8_t VgaPortIn(uint16_t port);
void VgaPortOut(uint16_t port, uint8_t value);
// The geometry of the current VESA mode, nullptr in text mode.
const ModeGeometry* CurrentMode();

// ------------------------------------------------------- other devices

// The processor's interrupt flag. While it is clear the hardware
// interrupts wait: the BIOS clock does not count (one tick that falls due
// is kept and counted when the flag is set again, the others are lost) and
// the mouse's input is held, then comes in order.
extern bool interruptsEnabled;
void SetInterruptFlag(bool enabled);
// The clock's side of a change of the flag (before the flag changes).
void ClockInterruptFlag(bool enabled);
void MousePowerOn();
// Input that came while interrupts were off, applied now.
void MouseTakeHeldInput();
void MouseInterrupt(pc::Registers& regs);
// Delivers an event held back while interrupts were disabled.
void MouseDeliverPending();
void KeyboardPowerOn();
void DosPowerOn(const machine::Settings& settings);
void RandomPowerOn(const machine::Settings& settings);

}  // namespace platform
