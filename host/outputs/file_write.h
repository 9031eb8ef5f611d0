// Files the host writes (shots, Ctrl+F5 pictures, video dumps, the terrain
// dump, the window's recording) appear whole or not at all, and never in
// place of something that is not a plain file of ours to replace:
//
// - The bytes go to a new file ".tfXXXXXX" beside the target, made by
//   mkstemp (O_CREAT | O_EXCL: no earlier file or link of that name is
//   used), which is renamed over the target once it is complete; nothing
//   else is ever renamed or removed (but for the empty file of a name the
//   writer took itself, TakeNumberedName). The short name leaves room for
//   target names up to the file system's longest.
// - The target may be absent, a regular file, or a symbolic link (through
//   any number of links) to a regular file: a link is kept and the file it
//   leads to is replaced, its temporary file made beside that file.
// - Refused, with nothing written: a directory, FIFO, socket or device
//   node (or a link to one), a link that leads nowhere or loops, a file
//   that is read-only (no write permission bit, or not writable by us),
//   a file with more than one name (hard links: replacing one name would
//   cut it off from the others, writing in place would not be whole), and
//   the empty name.
// - Refused as well: a file the run reads, by any name of it (the same
//   device and inode, a link included): the script and the adapter
//   capture (ProtectInput), the pictures the program has opened.
// - A signal that ends the program by its default action while a file is
//   being written removes the temporary file of a whole-file write and
//   finishes a streamed file with what has been flushed to it (see
//   FinishFilesOnSignal), then ends the program as the signal would.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

// "cannot write 'PATH': why", the name shown as messages show names
// (host::EchoName: control bytes as \xNN), for every message of a file
// the host writes.
std::string CannotWrite(const std::string& path, const std::string& why);

// A numbered name taken now for a file written later (the window's
// Ctrl+F5 pictures and hotkey recordings): made at once as an empty file,
// exclusively (O_CREAT | O_EXCL, no link followed), so that two programs
// in one folder never get one name, whether it was there before or made a
// moment ago. The file is then written over that empty file and nothing
// else (WriteOverTakenName), or the name is given back (ReleaseTakenName).
struct TakenName {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// FOLDER/STEM0001SUFFIX ("." gives the bare name), the first number free
// (four digits at least, up to 99999). False with `error` when no file
// can be made there or no number is free.
bool TakeNumberedName(const std::string& folder, const std::string& stem, const std::string& suffix,
                      TakenName& taken, std::string& error);
// Async-signal-safe: whether `path` is still the empty file made for a
// taken name (the same device and inode, a regular file, empty).
bool IsTakenFile(const char* path, dev_t device, ino_t inode);
// Removes the taken name while it is still that empty file (what somebody
// put in its place stays); nothing when none was taken.
void ReleaseTakenName(const TakenName& taken);

// Writes the file `path` through `write`, which fills the open file and
// returns false (with `why`) when it cannot. False with `error` set when
// anything fails; nothing is left beside `path` then.
template <typename Writer>
bool WriteFileWhole(const std::string& path, std::string& error, Writer&& write);

// The same for a block of bytes.
bool WriteFileWhole(const std::string& path, const void* data, size_t bytes, std::string& error);

// The same over a taken name, and only over the empty file made for it:
// refused ("another file took its name meanwhile; not replaced") when
// something else stands there, checked before `write` runs and again just
// before the rename. The name stays taken when it fails.
template <typename Writer>
bool WriteOverTakenName(const TakenName& taken, std::string& error, Writer&& write);

// A file written as it goes (the window's recording): opened once, written
// and flushed piece by piece through `file`, then finished (renamed over
// its target) or abandoned (removed). Until then it is the temporary file
// beside the target; a signal that ends the program finishes it with what
// was flushed, so a play cut short keeps its recording up to the last
// flush. Only a SIGKILL or a power loss can leave the temporary file.
struct StreamedFile {
  FILE* file = nullptr;  // write here; nullptr when not open
  std::string path;      // the name given
  std::string target;    // the file it replaces (the link's end for a link)
  std::string tempPath;
  int slot = -1;
  const TakenName* over = nullptr;  // written over this taken name only
};

// False with `error` ("cannot write 'PATH': why") when `path` is refused
// or no temporary file can be made beside it.
bool OpenStreamed(const std::string& path, StreamedFile& streamed, std::string& error);
// Pushes what was written so far into the temporary file; false with
// `error` when it cannot be written (a full disk). The file stays open:
// the caller decides to go on or to abandon it.
bool FlushStreamed(StreamedFile& streamed, std::string& error);
// Flushes, closes and renames the file over its target; false with
// `error` when any of it fails (the temporary file is removed then).
bool FinishStreamed(StreamedFile& streamed, std::string& error);
// Closes and removes the temporary file; the target is untouched.
void AbandonStreamed(StreamedFile& streamed);

// A scratch file without a name beside `path` (the video capture's spool
// of frames, on the disk its result goes to), opened for reading and
// writing; `path` is checked as a target is, so a capture that could never
// be written is refused at its start. Nothing stays behind whatever ends
// the process. nullptr with `error` set when refused or nothing can be made.
FILE* CreateScratchBeside(const std::string& path, std::string& error);

// An input file of this run, which no output may replace (known by its
// device and inode, so every name of it is refused; a pipe or device is
// no file to replace). `what` names it in messages ("the script"). The
// files the program opens through DOS are inputs without being named
// here (machine::ProgramReadFile).
void ProtectInput(const std::string& path, const std::string& what);
// The run is over: its inputs may be written again.
void ForgetInputs();
// True, with `why`, when a write to `path` would replace an input.
bool ReplacesAnInput(const std::string& path, std::string& why);

// Async-signal-safe: removes the temporary file of every whole-file write
// in progress (and the taken name it was to go over) and renames every
// open streamed file over its target. The writer calls it from its own
// handlers of the ending signals (host/ending_signals.h), installed
// before every file where such a signal is at its default action (a
// handler found there, such as the run's, is left in place and decides
// for itself); a part of the host that handles one of these signals
// itself and then ends the program without finishing its files calls it
// too. SIGXFSZ at its default is ignored from the first file on: a write
// beyond the file size limit fails ("File too large") as one on a full
// disk does.
void FinishFilesOnSignal();
// Async-signal-safe, from the handler of `signal`: FinishFilesOnSignal,
// then the process ends by the signal's default action once the handler
// returns.
void FinishFilesAndEndBy(int signal);

// ------------------------------------------------------------------------

namespace detail {
// A new temporary file for `path` (checked as above), opened for writing
// and registered for FinishFilesOnSignal; nullptr with `error` set when
// `path` is refused or nothing can be made.
// With `over`, only over that taken name.
FILE* CreateBeside(const std::string& path, bool streamed, StreamedFile& created,
                   std::string& error, const TakenName* over = nullptr);
// Closes the file and renames it over its target, or removes it when
// `written` is false or anything fails.
bool FinishBeside(StreamedFile& created, bool written, const std::string& why, std::string& error);

// Removes the temporary file if the writer leaves by an exception.
struct RemoveUnlessFinished {
  StreamedFile* created;
  ~RemoveUnlessFinished() {
    if (created->file != nullptr) AbandonStreamed(*created);
  }
};

template <typename Writer>
bool WriteWhole(const std::string& path, const TakenName* over, std::string& error, Writer&& write) {
  StreamedFile created;
  if (CreateBeside(path, false, created, error, over) == nullptr) return false;
  RemoveUnlessFinished guard{&created};
  std::string why;
  const bool written = write(created.file, why);
  return FinishBeside(created, written, why, error);
}
}  // namespace detail

template <typename Writer>
bool WriteFileWhole(const std::string& path, std::string& error, Writer&& write) {
  return detail::WriteWhole(path, nullptr, error, write);
}

template <typename Writer>
bool WriteOverTakenName(const TakenName& taken, std::string& error, Writer&& write) {
  return detail::WriteWhole(taken.path, &taken, error, write);
}

}  // namespace host
