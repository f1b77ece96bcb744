/*
 * Each class changes process-wide state for its lifetime: the constructor saves what it found, the
 * destructor puts it back.
 */
#include "support/caught_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/signals.h"

namespace rostram::test {

CaughtSignals::CaughtSignals() {
  // With a null new action sigaction only reads, so this must precede CatchStopSignals.
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  CatchStopSignals();
}

CaughtSignals::~CaughtSignals() {
  CatchStopSignals();  // forgets a signal recorded and never taken
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

CaptureStandardError::CaptureStandardError() : saved_(dup(2)) {
  int fd = open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (saved_ < 0 || fd < 0 || dup2(fd, 2) != 2) throw std::runtime_error("cannot capture stderr");
  // Descriptor 2 keeps the file open, and dup2 left it without close-on-exec, so programs exec'd
  // meanwhile inherit it.
  close(fd);
}

CaptureStandardError::~CaptureStandardError() {
  dup2(saved_, 2);
  close(saved_);
}

std::string CaptureStandardError::Text() const {
  return dir_.Read("stderr");
}

}  // namespace rostram::test
