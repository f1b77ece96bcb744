// Reading what a child process writes on its standard output and error.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace rostram::test {

// Reads both pipes to their ends, whichever the child fills first (a child blocked on a full
// pipe that is not read would never end); `err` may be -1 when standard error is not apart.
// Each pipe is closed at its end.
inline void ReadPipesToEnds(int out, int err, std::string& outText, std::string& errText) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&outText, &errText};
  const nfds_t watched = err >= 0 ? 2 : 1;
  int open = static_cast<int>(watched);
  while (open > 0) {
    if (poll(fds, watched, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < watched; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace rostram::test
