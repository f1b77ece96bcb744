/*
 * Mounts a tmpfs of a given size, can remount it read-only, and unmounts it on destruction if the
 * mount succeeded. Failures are kept as text in why_.
 */
#include "support/small_mount.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace rostram::test {

SmallMount::SmallMount(const std::string& path, std::size_t bytes) : path_(path) {
  mkdir(path_.c_str(), 0755);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("rostram-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = "cannot mount a small file system on " + path_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallMount::~SmallMount() {
  // A lazy unmount works even while files on the mount are still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

bool SmallMount::MakeReadOnly() {
  // A remount replaces the mount's flags, so nosuid and nodev are given again.
  if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
            nullptr) == 0) {
    return true;
  }
  why_ = "cannot make " + path_ + " read-only: " + std::strerror(errno);
  return false;
}

}  // namespace rostram::test
