/*
 * Makes a character device node, opens it and tries one read and one write on it before accepting
 * it as the full device. A failure on the way leaves fd_ at -1 and the reason in why_.
 */
#include "support/full_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rostram::test {

FullDevice::FullDevice(const TempDir& dir) : path_(dir.File("full")) {
  if (mknod(path_.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    why_ = "cannot make a device node in " + dir.Path() + ": " + std::strerror(errno);
    return;
  }
  int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why_ =
        "cannot open a device node in " + dir.Path() + " (mounted nodev?): " + std::strerror(errno);
    return;
  }
  char byte = 1;
  // The byte starts as 1, so finding 0 shows that the read really stored something.
  const bool reads = read(fd, &byte, 1) == 1 && byte == 0;
  const bool full = write(fd, &byte, 1) < 0 && errno == ENOSPC;
  if (!reads || !full) {
    close(fd);
    why_ = "the device node in " + dir.Path() + " does not behave as the full device";
    return;
  }
  fd_ = fd;
}

FullDevice::~FullDevice() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace rostram::test
