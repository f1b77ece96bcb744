// Every entry under a test's directory (files, links and directories, links not followed), as
// paths relative to it, sorted; a directory's path ends in a slash. For what a run left behind.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rostram::test {

inline void ListEntries(const std::string& root, const std::string& prefix,
                        std::vector<std::string>& out) {
  DIR* d = opendir((root + "/" + prefix).c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (lstat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      ListEntries(root, rel, out);
    } else {
      out.push_back(rel);
    }
  }
  closedir(d);
}

inline std::vector<std::string> EntriesUnder(const std::string& root) {
  std::vector<std::string> out;
  ListEntries(root, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace rostram::test
