// How the emulated PC meets the real machine: a back-end is called at the
// start of every vertical retrace, after the script's input for that
// retrace has reached the PC. The headless back-end does nothing there;
// the window back-end presents the frame, turns host events into PC input
// and paces virtual time to real time.
#pragma once

#include <memory>
#include <string>

namespace host {

struct Options;  // host/options.h

class Backend {
 public:
  virtual ~Backend() = default;
  // Start of a vertical retrace. May end the program with
  // machine::EndProgram.
  virtual void Retrace() = 0;
  // True when input from the script should be paced in real time.
  virtual bool RealTime() const = 0;
  // The program has ended (normally or not); last chance to flush.
  virtual void Finish() {}
};

std::unique_ptr<Backend> MakeHeadlessBackend();
// nullptr with a message when no display can be opened.
std::unique_ptr<Backend> MakeWindowBackend(const Options& options, const std::string& title,
                                           std::string& error);

}  // namespace host
