// Running the built programs (test::RunChild) in a scratch directory and looking at what they
// left behind.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace rostram::test {

// Every entry under `root` (files, links and directories), as paths relative to it, sorted.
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

// The local date as the program takes it, month/day/year.
inline std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" +
         std::to_string(tm.tm_year + 1900);
}

}  // namespace rostram::test
