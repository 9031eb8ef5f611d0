// The input a person gives in the window, written as an input script
// (host/scripts/script.h) that a headless run with the same seed replays to the
// same frames: every key, button change and whole-mickey motion is written
// at the retrace at which the window handed it to the PC, in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/input/input_queue.h"

namespace host {

struct Recording {
  std::string text;          // the script so far
  uint64_t scriptRetrace = 1;  // the retrace the script has reached (commands before any wait run at 1)
  uint32_t keysLeftOut = 0;  // keys the script format cannot name
};

// The script word of a key (a character or a key name), or nothing when
// the script format has no word for it.
std::optional<std::string> ScriptKeyWord(uint8_t character, uint8_t scanCode);

void RecordKey(Recording& recording, uint64_t retrace, uint8_t character, uint8_t scanCode);
// `button` is the button's bit (1 left, 2 right, 4 middle).
void RecordPress(Recording& recording, uint64_t retrace, uint16_t button);
void RecordRelease(Recording& recording, uint64_t retrace, uint16_t button);
void RecordMove(Recording& recording, uint64_t retrace, int dx, int dy);
// What the input queue gave the PC at `retrace` (DeliverInput), in order.
void RecordDelivered(Recording& recording, uint64_t retrace,
                     const std::vector<DeliveredInput>& delivered);
void RecordShot(Recording& recording, uint64_t retrace, const std::string& file);
// A comment line at `retrace` (one line of text, without the "# ").
void RecordComment(Recording& recording, uint64_t retrace, const std::string& text);
// The end of the play: wait up to `retrace` and say why it ended.
void RecordEnd(Recording& recording, uint64_t retrace, const std::string& why);

// The first lines of a recording: what made it, how to replay it, and the
// run's seed as a `seed` line, so that the file alone replays the play
// (the host fixes a seed drawn from the clock when none was given). The
// options that change the PC besides the seed (`--adapter`, `--heap`,
// `--data`) are named in the comment when they were given.
std::string RecordingHeader(const std::string& program, uint32_t seed,
                            const std::string& otherOptions);

// ------------------------------------------------------ the recording file
//
// A recording is written as the play goes: each retrace's lines are
// appended to a new file of a fresh name beside the target (as
// host/outputs/file_write.h makes them) and pushed to the system at once, so a
// crash or a kill that cannot be caught (SIGKILL) leaves everything up to
// the last retrace with input in that file. The file gets the target's
// name when the play ends: at the program's end (a signal ends the play
// that way too, host/ending_signals.h), at exit() (Xlib leaves that way
// when the display is lost), and when a second signal ends the process at
// once (RecordFileOnSignal). A recording ended by exit() or a second
// signal closes with a wait up to the retrace reached and a comment
// saying why.
//
// The target follows the file writer's rules (host/outputs/file_write.h): refused
// (false, nothing made) when it is something other than a regular file (a
// folder, a device, a FIFO), a link to nothing, a file that may not be
// written or one with more than one name; a link to a regular file is
// written through (the file it names is replaced, the link stays).

// Start the file with `header`. False with `error` when it cannot be made.
bool OpenRecordFile(const std::string& path, const std::string& header, std::string& error);
// Append the lines of `recording` (which are taken out of it) and note the
// retrace reached. False with `error` when they cannot be written: the
// file is removed then and the target left as it was.
bool AppendRecordFile(Recording& recording, uint64_t retrace, std::string& error);
// Rename the file into place. False with `error` when that fails.
bool CloseRecordFile(std::string& error);
// Remove the file without touching the target (a run that never started).
void AbandonRecordFile();
bool RecordFileOpen();
// Async-signal-safe, for a signal that ends the process at once: the
// closing lines, after which the file writer renames the file into place.
void RecordFileOnSignal(int signal);

}  // namespace host
