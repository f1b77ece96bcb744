// The kernel's "full" device (character device 1, 7), made by mknod inside a test's own
// directory: every write to it fails with ENOSPC, as on a full disk. No test opens the
// system's device files (we run as root: a test gone wrong must not touch them).
//
//   test::FullDevice full(dir);
//   if (!full.Ready()) GTEST_SKIP() << full.Why();
//   ... write to full.Path() or full.Fd() ...
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace rostram::test {

class FullDevice {
 public:
  // Makes the node "full" in `dir`, opens it for writing and checks it once (a read gives a
  // zero byte, a write fails with ENOSPC).
  explicit FullDevice(const TempDir& dir);
  ~FullDevice();
  FullDevice(const FullDevice&) = delete;
  FullDevice& operator=(const FullDevice&) = delete;

  bool Ready() const { return fd_ >= 0; }
  // Why there is no device (no right to make device nodes, a nodev mount), for a skip.
  const std::string& Why() const { return why_; }
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  std::string path_;
  std::string why_;
  int fd_ = -1;
};

}  // namespace rostram::test
