#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace rostram {

namespace {

bool IsClosed(int fd) {
  return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

// Open gives the lowest free descriptor, which is `fd` itself when the ones below are open,
// as they are when the three are taken in order. Input reads nothing, output goes nowhere.
int OpenOnNull(int fd) {
  int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (opened < 0) return DosCodeFromErrno(errno);
  if (opened == fd) return kDosOk;
  int moved = dup2(opened, fd);
  int err = errno;
  close(opened);
  return moved == fd ? kDosOk : DosCodeFromErrno(err);
}

}  // namespace

int OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    if (int code = OpenOnNull(fd); code != kDosOk) return code;
  }
  return kDosOk;
}

}  // namespace rostram
