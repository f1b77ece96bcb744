// What stands under a test's directory, to hold what a run left against what was there: the
// regular files' bytes (which a test can also put back), or every entry with its kind, link
// target, times, mode and owner (for a run that must change nothing at all).
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"

namespace rostram::test {

// A regular file: equal where the bytes are; the time is kept to be put back.
struct FileState {
  ByteVector Bytes;
  timespec Modified{};
  bool operator==(const FileState& o) const { return Bytes == o.Bytes; }
};

// Every regular file under root, by path relative to root.
using Snapshot = std::map<std::string, FileState>;

Snapshot TakeSnapshot(const std::string& root);
// Puts every file back as it was, modification times included, and removes what is new.
void RestoreSnapshot(const std::string& root, const Snapshot& s);

// Any entry, links not followed: equal where all of it is.
struct EntryState {
  std::string Kind;  // "file", "link", "directory", "other"
  ByteVector Bytes;
  std::string Target;
  timespec Modified{};
  mode_t Mode = 0;
  uid_t Owner = 0;
  bool operator==(const EntryState& o) const;
};

// Every entry under root, by path relative to root.
std::map<std::string, EntryState> EveryEntry(const std::string& root);

// The names that differ between two pictures of one directory: "NAME (new)", "NAME" for one
// changed, "NAME (gone)".
template <typename State>
std::vector<std::string> Differences(const std::map<std::string, State>& before,
                                     const std::map<std::string, State>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, state] : after) {
    auto b = before.find(name);
    if (b == before.end()) {
      changed.push_back(name + " (new)");
    } else if (!(b->second == state)) {
      changed.push_back(name);
    }
  }
  for (const auto& [name, state] : before) {
    if (!after.count(name)) changed.push_back(name + " (gone)");
  }
  return changed;
}

}  // namespace rostram::test
