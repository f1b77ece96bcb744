// Where the program may write.
//
// Reads follow symbolic links to regular files anywhere: a sysop may link a CD-ROM's directory
// into a drive. Writes do not go wherever a link says. A BBS lets its users put files into its
// directories, and a run from root's crontab must not be talked by a planted link into
// replacing /etc/passwd or turning /dev/null into a regular file. So a file is written,
// created, extended or replaced only when
//
//   - after every link is followed it is a regular file or absent (never a directory, a
//     device, a FIFO or a socket), and
//   - it lies inside the directory of a mapped drive (ROSTRAM_DRIVE_X) or the current
//     directory, or every link that led there belongs to the user the program runs as (or to
//     root, whose links are the system's own): the sysop's link that publishes the list on a
//     web server keeps working, a BBS user's link does not.
//
// The path is walked one component at a time through descriptors (O_PATH, O_NOFOLLOW), as the
// kernel would walk it, so the links on the way are seen with their owners, and the directory
// found is the one written in: a link swapped in after the walk is not followed. A read that
// meets a link is walked the same way, for what another user's link may lend (foreign_links.h).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/paths/foreign_links.h"

namespace rostram {

class WriteTargetWalk;

enum class LastLink {
  kFollow,  // the entry named is the file a final symbolic link leads to
  kKeep,    // a final symbolic link is itself the entry (it is replaced, never followed)
};

// The entry a path names, in the directory that holds it.
class WriteTarget {
 public:
  WriteTarget() = default;
  ~WriteTarget();
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;

  int Directory() const { return directory_; }  // an O_PATH descriptor of that directory
  // The directory's host path as walked (relative when the path was), for names made beside
  // the entry that must outlive this object.
  const std::string& DirectoryPath() const { return directoryPath_; }
  const std::string& Entry() const { return entry_; }
  bool Exists() const { return exists_; }
  const struct stat& Status() const { return status_; }  // of the entry, when it exists
  // A link of another user (not the program's, not root's) was followed on the way.
  bool ThroughForeignLink() const { return !foreignLinks_.empty(); }
  // Every such link, in the order the walk met them.
  const ForeignLinks& ForeignLinksOnTheWay() const { return foreignLinks_; }

 private:
  friend class WriteTargetWalk;
  void SetDirectory(int fd, std::string path);

  int directory_ = -1;
  std::string directoryPath_;
  std::string entry_;
  bool exists_ = false;
  struct stat status_ {};
  ForeignLinks foreignLinks_;
};

// Walks `path` to the entry it names. The directories on the way must exist (else 3); the entry
// itself need not. A path that names a directory is 5. Where it fails, Directory() is the
// directory the walk had reached.
DosCode FindWriteTarget(const std::string& path, LastLink last, WriteTarget& target);

// 0 when the entry found may be written or created (or, with kKeep, replaced), else 5, and
// then, when `why` is given, the reason in words ("is a directory").
DosCode WritableHere(const WriteTarget& target, LastLink last, std::string* why = nullptr);

// 0 when a new file may be made in the directory found and then take the entry's name, in
// place of whatever stands there: the entry may be written (WritableHere), this user may write
// the directory (on a file system that is not read-only), and a sticky directory (/tmp) lets
// this user remove the entry. Else 5. So a file that could never be published is refused
// before it is made, not after the work that fills it.
DosCode ReplaceableHere(const WriteTarget& target, LastLink last, std::string* why = nullptr);

}  // namespace rostram
