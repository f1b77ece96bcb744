// Files made without a name and published whole: the POSIX service's part that makes the list,
// the caches, new record files and the swap file.
//
// An unnamed file is made with O_TMPFILE in the directory where it will be published; where the
// file system refuses that, it gets a fresh hidden name there instead (".NAME.PID-N.tmp", made
// with O_EXCL), which is removed again when the file is closed unpublished.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

class UnnamedFiles {
 public:
  DosCode Create(DosFile& f, std::string_view name);
  DosCode Publish(DosFile& f, std::string_view target);
  // The descriptor is about to be closed: an unpublished named temporary goes with it.
  void Forget(int fd);

  void UseNamedTemporaries(bool on) { namedTemporaries_ = on; }

 private:
  DosCode CreateNamedTemporary(DosFile& f, const std::string& dir, const std::string& base);
  DosCode LinkUnnamed(int fd, const std::string& dir, const std::string& base,
                      std::string& temporary);

  bool namedTemporaries_ = false;
  std::map<int, std::string> namedFiles_;  // descriptor -> temporary name (fallback only)
};

}  // namespace rostram
