/*
 * Reads a directory tree into maps keyed by path relative to its root, and can put one kind of map
 * back on disk. TakeSnapshot keeps regular files with their bytes and modification time;
 * RestoreSnapshot deletes the files such a map lacks and rewrites those it holds. EveryEntry goes
 * wider: it takes the lstat of each entry and hands it to StateOf, which reads bytes or a link
 * target according to the type.
 */
#include "support/directory_snapshot.h"

#include <fcntl.h>

#include <filesystem>

namespace rostram::test {

namespace fs = std::filesystem;

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    s[fs::relative(e.path(), root).string()] =
        FileState{ReadWholeFile<ByteVector>(e.path().string()), st.st_mtim};
  }
  return s;
}

void RestoreSnapshot(const std::string& root, const Snapshot& s) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !s.count(fs::relative(e.path(), root).string()))
      fs::remove(e.path());
  }
  for (const auto& [name, state] : s) {
    std::string path = root + "/" + name;
    WriteWholeFile(path, state.Bytes);
    timespec times[2] = {state.Modified, state.Modified};
    // Set after the write, which would otherwise leave the current time on the file.
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

bool EntryState::operator==(const EntryState& o) const {
  // timespec has no operator== of its own, so seconds and nanoseconds are compared one by one.
  return Kind == o.Kind && Bytes == o.Bytes && Target == o.Target &&
         Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
         Mode == o.Mode && Owner == o.Owner;
}

namespace {

EntryState StateOf(const fs::path& path, const struct stat& st) {
  EntryState s;
  s.Modified = st.st_mtim;
  s.Mode = st.st_mode;
  s.Owner = st.st_uid;
  if (S_ISREG(st.st_mode)) {
    s.Kind = "file";
    s.Bytes = ReadWholeFile<ByteVector>(path.string());
  } else if (S_ISLNK(st.st_mode)) {
    s.Kind = "link";
    s.Target = fs::read_symlink(path).string();
  } else {
    s.Kind = S_ISDIR(st.st_mode) ? "directory" : "other";
  }
  return s;
}

}  // namespace

std::map<std::string, EntryState> EveryEntry(const std::string& root) {
  std::map<std::string, EntryState> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    // An entry gone between the listing and this call is left out of the map.
    if (lstat(e.path().c_str(), &st) != 0) continue;
    entries[fs::relative(e.path(), root).string()] = StateOf(e.path(), st);
  }
  return entries;
}

}  // namespace rostram::test
