// The emulated PC seen from the host side: power-on with a configuration,
// virtual time and the retrace hook, input devices, and the scan-out of
// what the display shows. The system's own code never includes this; the
// host (headless or window) and the tests do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine {

// ----------------------------------------------------------- configuration

struct Settings {
  // Adapter profile: a built-in name ("default", "truecolour32") or the
  // path of a file of captured VBE answers.
  std::string adapter = "default";
  // The capture's bytes when the host has already read the file (so that
  // a pipe is read once); empty: PowerOn reads `adapter`.
  std::vector<uint8_t> adapterCapture{};
  // Host folder that stands for the DOS current directory.
  std::string dataDir = ".";
  // Bytes the DOS heap can hand out.
  uint32_t heapLimit = 512 * 1024;
  // Generator seed; without one, Randomize seeds from the host clock.
  bool fixedSeed = false;
  uint32_t seed = 0;
  // The adapter's window function (its far entry WinFuncPtr) returns with
  // interrupts off, as SeaVGABIOS's does (QEMU's standard VGA and Cirrus):
  // a caller that does not restore its interrupt flag stops the clock and
  // the mouse from its first bank switch on.
  bool windowFunctionMasksInterrupts = false;
};

// The seed Randomize takes from the host clock when none is fixed (the
// clock's microseconds); a host that must know the seed of a run (to
// write it into a recording) draws it here and fixes it.
uint32_t SeedFromClock();

// Names of the built-in adapter profiles.
std::vector<std::string> BuiltinAdapters();

// Why an adapter cannot be used.
enum class AdapterFault {
  kNone,
  kCannotRead,  // the file cannot be opened or read (see ReadInputFile)
  kUnusable,    // read, but not a capture, or one that claims more than a card does
};

// Check that an adapter name or file can be used; false with a message
// that leaves the name to the caller (a host shows it as it shows names).
// A capture file is read once: `capture` (when given) receives its bytes,
// for Settings::adapterCapture.
bool CheckAdapter(const std::string& adapter, std::string& error,
                  std::vector<uint8_t>* capture = nullptr, AdapterFault* fault = nullptr);

// What a capture may claim, as the VBE cards of the era report: at most
// kMaxAdapterMemoryUnits x 64 KB of video memory (64 MB), and in every mode
// that can be set at most kMaxVisibleWidth x kMaxVisibleHeight visible
// pixels (character cells times their size in text modes) and
// kMaxLineBytes bytes a scan line. A capture that claims more is refused.
constexpr uint32_t kMaxAdapterMemoryUnits = 1024;
constexpr uint32_t kMaxVisibleWidth = 2048, kMaxVisibleHeight = 1536;
constexpr uint32_t kMaxLineBytes = 32768;

// ------------------------------------------------------ host input files

// Reading a file the host is given (a script, an adapter capture) without
// ever blocking on it or reading without end. A regular file is read
// whole; a pipe (a FIFO, `<(command)`) is read to its end, each wait for
// more data at most kInputPipeWaitMs; anything else (a folder, a device, a
// socket) and a pipe nothing comes through are refused.
enum class InputRead {
  kOk,
  kCannotOpen,  // missing, not readable, not a file, a read error (`why` says which)
  kTooLong,     // more than `limit` bytes
};
constexpr int kInputPipeWaitMs = 5000;
InputRead ReadInputFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                        std::string& why);

// Reset every device to its power-on state: 80 x 25 colour text mode with
// the font in the character generator, video memory cleared, mouse at rest,
// keyboard buffer empty, heap empty, interrupts enabled, virtual time 0.
// Returns false (with a message, as CheckAdapter's) when the adapter
// cannot be loaded.
bool PowerOn(const Settings& settings, std::string& error);

// ------------------------------------------------------------ virtual time

constexpr uint32_t kRetracesPerSecond = 60;
constexpr uint64_t kMicrosPerFrame = 1000000 / kRetracesPerSecond;  // 16,666
// Virtual time each call into the PC costs. A polling loop that repeats
// itself unchanged skips ahead by whole rounds (platform/emulated/clock.cpp).
constexpr uint64_t kMicrosPerCall = 1;

// Virtual microseconds and vertical retraces since power-on. Read from the
// retrace hook they cost nothing; read at any other time they make the PC
// time the calls that follow one by one again, so that whoever looks sees
// the time of every call.
uint64_t Now();
uint64_t Retraces();

// Called at the start of every vertical retrace, from inside the call into
// the PC during which virtual time crossed it. The host applies input, takes
// shots, presents frames and paces real time here; it may end the program
// with EndProgram. The hook stays set across PowerOn; pass
// nullptr to remove it.
using RetraceHook = void (*)();
void SetRetraceHook(RetraceHook hook);

// Called from inside the video BIOS whenever the program asks it to set a
// video mode (int 10h AX=4F02h, or AH=00h), before the BIOS acts, whatever
// the mode and whether it can be set, with the installed video memory as
// the program left it. The host writes video dumps here; it may end the
// program with EndProgram. The hook stays set across PowerOn;
// pass nullptr to remove it.
using ModeSetHook = void (*)(std::span<const uint8_t> videoMemory);
void SetModeSetHook(ModeSetHook hook);

// Thrown by pc::DosExit (and by a host that stops the program); caught by
// whoever started the program.
struct ProgramEnd {
  int code;
};

// End the program with an exit code, from wherever it is. How the end
// unwinds is chosen when the PC is built: by default it throws ProgramEnd;
// a build without C++ exceptions (TANKFIELD_END_BY_HANDLER, the web page)
// calls the end handler instead, which must not return (it leaves the
// process, or what stands for one).
[[noreturn]] void EndProgram(int code);
using EndHandler = void (*)(int code);
// Only used when built with TANKFIELD_END_BY_HANDLER; nullptr removes it.
void SetEndHandler(EndHandler handler);
// True once the program has ended itself through DOS (pc::DosExit, a
// run-time error included) since power-on; a host's EndProgram leaves it
// false.
bool ProgramExited();
// True when the program has opened the host file of this device and inode
// through DOS since power-on (a picture it reads): no output may replace it.
bool ProgramReadFile(uint64_t device, uint64_t inode);
// The DOS name of the last file the program could not open since
// power-on, as it asked for it; empty when none.
const std::string& LastFailedOpen();

// ------------------------------------------------------------------ input

// A character and its scan code into the BIOS keyboard buffer (15 keys;
// false, and the key dropped, when it is full). An extended key has
// character 0.
bool PushKey(uint8_t character, uint8_t scanCode);
// True while the program waits in the BIOS for a key (int 16h 00h with the
// buffer empty), as at a retrace during that wait.
bool WaitingForKey();
// Mouse motion in mickeys (each axis saturated to -32768..32767 a call)
// and the button state (bit 0 left, 1 right, 2 middle). May call the
// program's event handler. A program sees a button change when it polls
// (int 33h 03h), counts it (05h, 06h) or has the handler called for it;
// a host that wants every press seen by a program polling once a retrace
// changes each button at most once a retrace (host/input/input_queue.h).
// Input that comes while the program has interrupts off waits, as the
// mouse's interrupt does, and reaches the driver in order when they are on
// again.
void MoveMouse(int dxMickeys, int dyMickeys);
void SetMouseButtons(uint16_t buttons);

// ----------------------------------------------------------------- display

// An 8-bit RGB picture, rows top to bottom, 3 bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// What the adapter scans out now.
struct DisplayState {
  bool textMode = true;      // 80 x 25 text
  uint16_t mode = 0x03;      // VBE mode number (without bit 15) or 03h
  uint16_t width = 720;      // visible pixels
  uint16_t height = 400;
  uint8_t bitsPerPixel = 0;  // 8, 15, 16, 24, 32 (4 planar); 0 in text modes
  uint8_t bytesPerPixel = 0;
  uint32_t lineBytes = 0;    // logical scan line
  uint32_t startX = 0;       // display start
  uint32_t startY = 0;
  // Field positions and sizes of the mode (direct-colour modes).
  uint8_t redPos = 0, redSize = 0, greenPos = 0, greenSize = 0, bluePos = 0, blueSize = 0;
};
DisplayState Display();

// The display as it shows now: the visible mode-sized picture, or the text
// screen rendered with the adapter font (720 x 400).
void ScanOut(Picture& picture);
// The same picture as ScanOut, 4 bytes a pixel (red, green, blue, alpha
// 255), as a canvas takes it; `rgba` keeps its storage from call to call.
void ScanOutRgba(int& width, int& height, std::vector<uint8_t>& rgba);
// A rectangle of the frame buffer read in the current mode's format, from
// (0, firstLine) with `width` pixels and `height` lines, independent of the
// display start. Lines beyond video memory read as FFh bytes.
void ScanOutArea(Picture& picture, uint32_t firstLine, uint32_t width, uint32_t height);

// Raw access for the tests and the host.
std::span<uint8_t> VideoMemory();   // the installed video memory
uint32_t VideoMemoryBytes();        // its size (without handing it out)
uint64_t WindowMoves();             // window function calls since power-on
uint64_t WindowInterruptCalls();    // ... of them made through int 10h
uint32_t WindowPosition();          // current window position, in granularity units
uint32_t HeapInUse();               // bytes allocated now
bool InterruptsEnabled();

// ------------------------------------------------- adapter and driver state

// For the tests: the VGA registers as last written (sequencer 3C5h index
// 0..7, graphics controller 3CFh index 0..15), the block specifier of
// int 10h AX=1103h, the character generator (plane 2, 64 KB; character c
// at c x 32, 16 rows used), and the 80 x 25 text screen (character | attribute << 8).
uint8_t SequencerRegister(uint8_t index);
uint8_t GraphicsRegister(uint8_t index);
uint8_t BlockSpecifier();
std::span<const uint8_t> CharacterGenerator();
std::span<uint16_t> TextScreen();

// The mouse driver's state as int 33h left it.
struct MouseDriverState {
  int16_t x = 0, y = 0;
  int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  uint16_t buttons = 0;
  int showCount = -1;        // the cursor shows when it is 0 or more
  uint16_t eventMask = 0;    // int 33h 0Ch
  bool handlerInstalled = false;
  bool eventPending = false; // held back while interrupts are disabled
};
MouseDriverState MouseState();

}  // namespace machine
