// Pieces of the window back-end that need no window: host mouse motion to
// whole mickeys, the queue that hands host input to the PC, and the pacing
// of virtual retraces to the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

// Host mouse units to mickeys: each axis keeps the fraction that did not
// make a whole mickey yet, so slow motion at a low sensitivity still
// arrives, and nothing is lost or invented over time.
struct MickeyAccumulator {
  double sensitivityX = 1.0;
  double sensitivityY = 1.0;
  double restX = 0.0;
  double restY = 0.0;
};

// Add host motion (relative units). Each axis saturates far beyond what a
// hand gives (kMaxRestMickeys), so no sensitivity or burst of motion makes
// it overflow or lose its value.
constexpr double kMaxRestMickeys = 1.0e9;
void AddMotion(MickeyAccumulator& accumulator, int hostDx, int hostDy);
// The whole mickeys gathered so far (towards zero, at most 32767 an axis);
// the fraction and anything beyond stay.
void TakeMickeys(MickeyAccumulator& accumulator, int& dx, int& dy);
// Forget the fraction (when the mouse is released).
void ClearMotion(MickeyAccumulator& accumulator);

// Retrace n of the PC is due on the wall clock at origin + (n - originRetrace)
// frames. When the host falls far behind (a debugger stop, a suspended
// laptop, a slow drawing burst) the origin moves to now instead of running
// the PC fast to catch up.
struct RetracePacer {
  bool started = false;
  int64_t originMicros = 0;    // wall clock, microseconds
  uint64_t originRetrace = 0;
};

// Falling behind by more than this resynchronises.
constexpr int64_t kMaxLagMicros = 100000;

// Given the wall clock now and the retrace that begins, the wall-clock time
// to sleep until (not before now).
int64_t RetraceDeadline(RetracePacer& pacer, uint64_t retrace, int64_t nowMicros);

}  // namespace host

namespace host {

// ------------------------------------------------------------ input queue
//
// What a person does in the window or on the page reaches the PC in the
// order it was done, at retrace boundaries, and never so fast that a
// program which polls the buttons once a retrace misses it: each button
// changes at most once a retrace. A click whose press and release arrive
// within one retrace is pressed at that retrace and released at the next;
// a second click in the same retrace follows at the retraces after that.
// Motion between button changes is handed over between them, so a drag
// keeps its shape. Keys go into the BIOS keyboard buffer as long as it has
// room; a key that finds it full waits for the program to read one (a
// typematic repeat is dropped instead, as the keyboard's own would be).
// Keys and the mouse are separate lanes: a full keyboard buffer does not
// hold up the mouse, nor a waiting click the keys.

enum class InputKind : uint8_t {
  kKey,         // character, scanCode; repeat for a typematic repeat
  kPress,       // button (1 left, 2 right, 4 middle)
  kRelease,     // button
  kMotion,      // dx, dy in host units, at the accumulator's sensitivity
  kReleaseAll,  // the host took the mouse back: the buttons go up, the fraction is dropped
};

struct InputEvent {
  InputKind kind = InputKind::kKey;
  uint8_t character = 0, scanCode = 0;
  bool repeat = false;
  uint16_t button = 0;
  int dx = 0, dy = 0;
};

// What the PC was given, in order, for the recording: keys, button changes
// (one a button) and whole-mickey motion.
struct DeliveredInput {
  InputKind kind = InputKind::kKey;  // kKey, kPress, kRelease or kMotion
  uint8_t character = 0, scanCode = 0;
  uint16_t button = 0;
  int dx = 0, dy = 0;
};

// Each lane holds at most this many events (a program that reads no keys
// while a person types for minutes); a person never reaches it. Beyond,
// a key, a press or motion is dropped and counted, but a release (or the
// host taking the mouse back) still goes in while the button is down as
// the lane leaves it: no button stays down for the PC because keys, or
// clicks, piled up. At most three such events go beyond the bound.
constexpr size_t kMaxQueuedKeys = 4096;
constexpr size_t kMaxQueuedMouse = 4096;

struct InputQueue {
  std::deque<InputEvent> keys;
  std::deque<InputEvent> mouse;
  uint16_t buttons = 0;        // as the PC has them
  uint16_t queuedButtons = 0;  // as they will be once the mouse lane is handed over
  MickeyAccumulator mickeys;
  uint64_t keysDropped = 0;    // keys left out at kMaxQueuedKeys
  uint64_t mouseDropped = 0;   // mouse events left out at kMaxQueuedMouse
  uint64_t repeatsDropped = 0;  // typematic repeats that found the BIOS buffer full
  bool dropSaid = false;       // DropNotice has said so
};

// Add an event at the end of its lane (motion joins motion waiting there).
void QueueInput(InputQueue& queue, const InputEvent& event);
// The same for each kind of event.
void QueueKey(InputQueue& queue, uint8_t character, uint8_t scanCode, bool repeat);
void QueueButton(InputQueue& queue, bool down, uint16_t button);
void QueueMotion(InputQueue& queue, int dx, int dy);
void QueueReleaseAll(InputQueue& queue);

// Hand the PC what may reach it at this retrace (machine::PushKey,
// SetMouseButtons, MoveMouse) and append it to `delivered`.
void DeliverInput(InputQueue& queue, std::vector<DeliveredInput>& delivered);

// Once a run, after the first event left out at a lane's bound: the words
// that say so, for standard error and the recording (a comment); empty
// otherwise. Repeats dropped at a full BIOS buffer are not said (a PC's
// keyboard drops them too).
std::string DropNotice(InputQueue& queue);

}  // namespace host
