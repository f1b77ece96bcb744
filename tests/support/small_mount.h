// A file system of a few kilobytes of our own: a tmpfs mounted on a directory inside a test's
// own directory, for a disk that really fills (ENOSPC) or really is read-only (EROFS). It is
// unmounted when it goes out of scope. Where mounts are not permitted, Ready() is false and
// Why() says why, for a skip.
//
//   test::SmallMount disk(dir, "LISTS", 32 * 1024);
//   if (!disk.Ready()) GTEST_SKIP() << disk.Why();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace rostram::test {

class SmallMount {
 public:
  // Mounts a tmpfs of `bytes` on the host directory `path` (made when missing), which must lie
  // inside a test's own directory.
  SmallMount(const std::string& path, std::size_t bytes);
  SmallMount(const TempDir& dir, std::string_view name, std::size_t bytes)
      : SmallMount(dir.File(name), bytes) {}
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  bool Ready() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& Path() const { return path_; }
  // From now on nothing on it can be changed; false (and Why) when the remount failed.
  bool MakeReadOnly();

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace rostram::test
