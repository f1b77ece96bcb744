// The program's signal handlers in a test process, and what goes to its standard error.
//
//   CaughtSignals caught;        // SIGTERM, SIGINT, SIGHUP recorded; SIGXFSZ ignored
//   raise(SIGTERM);              // recorded, not fatal
//   ... the code under test takes the stop ...
//
// The destructor forgets whatever was recorded and puts the dispositions it found back, so
// the test process can be ended by a signal again.
#pragma once

#include <signal.h>

#include <string>

#include "support/temp_dir.h"

namespace rostram::test {

class CaughtSignals {
 public:
  CaughtSignals();
  ~CaughtSignals();
  CaughtSignals(const CaughtSignals&) = delete;
  CaughtSignals& operator=(const CaughtSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};
  struct sigaction saved_[4] = {};
};

// Standard error (descriptor 2) goes to a file while it lives.
class CaptureStandardError {
 public:
  CaptureStandardError();
  ~CaptureStandardError();
  CaptureStandardError(const CaptureStandardError&) = delete;
  CaptureStandardError& operator=(const CaptureStandardError&) = delete;

  std::string Text() const;

 private:
  TempDir dir_;
  int saved_ = -1;
};

}  // namespace rostram::test
