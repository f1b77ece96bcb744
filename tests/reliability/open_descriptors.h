// The files this process has open, read from /proc/self/fd: a run in the process (a test, the
// fuzz target) must give back every descriptor it opened, whichever way it ended.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rostram::test {

// The target of every open descriptor but the one that lists them; empty without /proc.
inline std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> targets;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return targets;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[PATH_MAX];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    targets.push_back(n < 0 ? link : std::string(target, static_cast<std::size_t>(n)));
  }
  closedir(dir);
  return targets;
}

// The open descriptors that lead into the directory `root`. The kernel names each file by
// its path with every link resolved, so `root` is compared in that form.
inline std::vector<std::string> OpenDescriptorsUnder(const std::string& root) {
  const std::string prefix = std::filesystem::weakly_canonical(root).string() + "/";
  std::vector<std::string> under;
  for (const std::string& t : OpenDescriptors()) {
    if (t.compare(0, prefix.size(), prefix) == 0) under.push_back(t);
  }
  return under;
}

}  // namespace rostram::test
