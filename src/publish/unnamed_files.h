// Files made without a name and published whole: the POSIX service's part that makes the list,
// the caches, new record files and the swap file.
//
// A reader never sees a part of such a file, and a run that stops leaves nothing behind:
//
//   - The file is made with O_TMPFILE in the directory where it will be published. It can be
//     given a name later only through linkat(): with AT_EMPTY_PATH where the kernel permits that
//     (CAP_DAC_READ_SEARCH, or a file this process opened on newer kernels), else through its
//     /proc/self/fd entry. Which of the two works is probed when the file is made; where neither
//     does (no /proc in a chroot or a container, and no permission) or the file system refuses
//     O_TMPFILE, the file gets a fresh hidden name there instead, ".NAME.PID-N.tmp" made with
//     O_EXCL, which is removed again when the file is closed unpublished.
//   - A name that must not replace anything (a new record file) is taken with a link of the
//     unnamed file to it, or renameat2(RENAME_NOREPLACE) of the temporary name; where the file
//     system has neither, link() of it; where it has no hard links either, the file is made in
//     place with O_EXCL and the bytes are copied in. A file of that name made meanwhile (by a
//     node) is never replaced: Publish answers 80 and the caller opens that file instead.
//   - A name that is replaced takes the new file with rename() from a temporary name, so a
//     reader sees the old file or the new one. The temporary name exists from the link to the
//     rename only; a name that is still free is linked to directly, with no temporary at all.
//     The file replaced passes its owner, group and permission bits on to the new one.
//
// Several threads may write and close unnamed files at the same time, each its own (they are
// made and published by the run's own thread, as the DOS names are looked up there): the table
// of them is shared, under a lock, while a file's own entry is only ever changed by the thread
// that has the file. No system call that waits is made under the lock.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

class WriteTarget;

// The new file takes the owner and group of `model`, as far as the host allows: a run as root
// gives both; another user can give at most a group it belongs to. False when not even that
// was possible (the file then stays the program's own); nothing for a caller to stop for.
bool TakeOwnerAndGroup(int fd, const struct stat& model);

// A rename in the directory `dir` reaches the disk with it; a failure here loses nothing already
// visible, so it is not reported.
void SyncDirectory(int dir);

// How an unnamed file will get its name: a link of the descriptor itself, a link of its
// /proc/self/fd entry, or (kNamed) the rename of the hidden name it has.
enum class UnnamedLink : std::uint8_t { kEmptyPath, kProcSelf, kNamed };

class UnnamedFiles {
 public:
  DosCode Create(DosFile& f, DosName name, Naming naming);
  DosCode Publish(DosFile& f, DosName target);
  // What Create and Publish would meet under `name`, by the very checks they make.
  static void Look(DosName name, Naming naming, PublishTarget& target);
  // The descriptor is about to be closed: an unpublished named temporary goes with it.
  void Forget(int fd);
  // Bytes up to `end` were written to the descriptor. A file that will be published is brought
  // to disk before it is named; starting the disk on what has gathered while the run goes on,
  // and syncing it in parts (early_sync.h), keeps that last wait short. Nothing is waited for
  // here, and nothing fails.
  void Wrote(int fd, std::int64_t end);
  // Waits for the syncs made early of the descriptor (early_sync.h); the code of the first that
  // failed, which a sync of the caller's own must not be taken to have seen.
  DosCode WaitForEarlySyncs(int fd);
  // Everything written to the descriptor is on disk.
  void Synced(int fd);

  void UseFallback(HostFallback level) { fallback_ = level; }

 private:
  struct Unnamed {
    Naming How = Naming::kScratch;
    UnnamedLink Via = UnnamedLink::kNamed;
    std::string Temporary;       // the hidden name, while it has one
    std::int64_t OnItsWay = 0;   // the bytes before this were handed to the disk
    std::int64_t SyncAsked = 0;  // an early sync was asked for when it had grown to this
    bool Unsynced = true;        // written to since the last sync
    bool Published = false;
  };

  DosCode MakeIn(DosFile& f, int dir, const std::string& dirPath, const std::string& entry,
                 Naming how);
  DosCode MakeNamed(DosFile& f, int dir, const std::string& dirPath, const std::string& entry,
                    Naming how);
  DosCode NameFresh(Unnamed& u, int fd, const WriteTarget& target);
  DosCode NameReplacing(Unnamed& u, int fd, const WriteTarget& target);
  DosCode MakeInPlace(Unnamed& u, int fd, const WriteTarget& target);
  void Remember(int fd, Unnamed u);
  // The descriptor's entry, or nullptr; it stays where it is until the descriptor is forgotten.
  Unnamed* Find(int fd);

  HostFallback fallback_ = HostFallback::kNone;
  std::mutex lock_;               // of files_ itself
  std::map<int, Unnamed> files_;  // by descriptor
};

}  // namespace rostram
