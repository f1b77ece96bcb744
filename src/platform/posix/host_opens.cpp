#include "platform/posix/host_opens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include "platform/dos_names.h"
#include "platform/paths/host_paths.h"
#include "platform/paths/write_targets.h"

namespace rostram {

namespace {

// O_NONBLOCK: an entry that turns into a FIFO after it was looked at must not hang the open;
// transfers of a regular file never wait on it.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The entry opened is still a regular file (it may have been swapped since it was looked at).
DosCode KeepIfRegular(int& fd, std::int64_t& size, ChangeMark& change,
                      struct stat* status = nullptr) {
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
  if (err == 0) {
    size = st.st_size;
    change = ChangeMarkOf(st);
    if (status != nullptr) *status = st;
    return kDosOk;
  }
  close(fd);
  fd = -1;
  return DosCodeFromErrno(err);
}

// A path with no symbolic link on its way is opened where it stands, and costs one call; -1
// with ELOOP when there is a link (ENOSYS where the kernel has no openat2). A failure of any
// other kind was met before any link: it is what the path itself answers.
int OpenWithoutLinks(const std::string& path, int flags) {
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// The answers of openat2 that leave the walk to decide: a link on the way, or no openat2 (an
// old kernel, a filter of system calls).
bool WalkInstead(int err) {
  return err == ELOOP || err == ENOSYS || err == EINVAL || err == E2BIG || err == EPERM;
}

// Whether a link may stand on the way to `path`: only a walk can then tell what a read of it
// may have.
bool MayPassALink(const std::string& path) {
  const int fd = OpenWithoutLinks(path, O_PATH | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd < 0 && WalkInstead(errno);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path with a link on it, walked as a read sees it: the entry it leads to, or why not. Where
// another user's link on the way leads to what its owner could not have himself (a file he may
// not read, a missing one he could not have looked for), 5, and `refusing` is that link.
DosCode WalkForReading(const std::string& path, WriteTarget& target, const ForeignLink*& refusing) {
  refusing = nullptr;
  DosCode c = FindWriteTarget(path, LastLink::kFollow, target);
  if (c == kDosOk && !target.Exists()) c = kFileNotFound;
  const ForeignLinks& links = target.ForeignLinksOnTheWay();
  if (c == kFileNotFound || c == kPathNotFound) {
    refusing = LinkThatMayNotSearch(links, target.Directory());
  } else if (c == kDosOk && S_ISREG(target.Status().st_mode)) {
    refusing = LinkThatMayNotRead(links, target.Directory(), target.Status());
  }
  return refusing != nullptr ? kAccessDenied : c;
}

// The regular file a path with links leads to, for an open. One that may be read but not
// written (reached through another user's link that leads out of the drives) is opened for
// reading only.
DosCode LinkedFile(const std::string& path, int& access, WriteTarget& target) {
  const ForeignLink* refusing = nullptr;
  if (DosCode c = WalkForReading(path, target, refusing); c != kDosOk) return c;
  if (!S_ISREG(target.Status().st_mode)) return kAccessDenied;
  if (access != O_RDONLY && WritableHere(target, LastLink::kFollow) != kDosOk) access = O_RDONLY;
  return kDosOk;
}

// The file opened is looked at again where it is not the one the walk judged (swapped in
// since).
DosCode OpenThroughLinks(const std::string& path, int access, int& fd, std::int64_t& size,
                         ChangeMark& change) {
  WriteTarget target;
  if (DosCode c = LinkedFile(path, access, target); c != kDosOk) return c;
  fd = openat(target.Directory(), target.Entry().c_str(), access | kOpenFlags | O_NOFOLLOW);
  if (fd < 0) return DosCodeFromErrno(errno);
  struct stat st;
  if (DosCode c = KeepIfRegular(fd, size, change, &st); c != kDosOk) return c;
  if (SameEntry(st, target.Status()) ||
      LinkThatMayNotRead(target.ForeignLinksOnTheWay(), target.Directory(), st) == nullptr) {
    return kDosOk;
  }
  close(fd);
  fd = -1;
  return kAccessDenied;
}

}  // namespace

// A write stamps the file with the host's clock, in steps as coarse as two seconds (FAT); a
// mark that old is moved by any later write.
ChangeMark ChangeMarkOf(const struct stat& st) {
  constexpr std::int64_t kCoarsestStep = 2'000'000'000;
  constexpr std::int64_t kBillion = 1'000'000'000;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  ChangeMark mark;
  mark.Nanoseconds = std::int64_t{st.st_ctim.tv_sec} * kBillion + st.st_ctim.tv_nsec;
  mark.Known = true;
  mark.Settled =
      mark.Nanoseconds + kCoarsestStep < std::int64_t{now.tv_sec} * kBillion + now.tv_nsec;
  return mark;
}

// Looked at before it is opened, so a device is never opened at all (opening some has effects
// of their own, a tape that rewinds).
int HostAccessOf(std::uint8_t mode) {
  switch (mode & 0x03) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// Most paths have no link: the look that resolved their case saw a regular file or a missing
// one, and openat2 opens them in one call without following a link. Anything else is walked.
DosCode OpenExisting(const std::string& path, int access, int& fd, std::int64_t& size,
                     ChangeMark& change) {
  fd = -1;
  size = -1;
  const LastEntryLook look = TakeLastEntryLook(path);
  // A bare name that the current directory's entries lack has no link on its way to pass.
  if (look == LastEntryLook::kMissing && path.find('/') == std::string::npos) {
    return kFileNotFound;
  }
  if (look == LastEntryLook::kNothingKnown) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return OpenThroughLinks(path, access, fd, size, change);
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
  }
  fd = OpenWithoutLinks(path, access | kOpenFlags);
  if (fd >= 0) return KeepIfRegular(fd, size, change);
  if (!WalkInstead(errno)) return PathError(errno, path);
  return OpenThroughLinks(path, access, fd, size, change);
}

DosCode StatusForReading(const std::string& path, struct stat& st) {
  const bool found = stat(path.c_str(), &st) == 0;
  const int err = errno;
  if (!MayPassALink(path)) return found ? kDosOk : PathError(err, path);
  WriteTarget target;
  const ForeignLink* refusing = nullptr;
  if (DosCode c = WalkForReading(path, target, refusing); c != kDosOk) return c;
  st = target.Status();
  return kDosOk;
}

std::string LinkRefusalOf(const std::string& path) {
  WriteTarget target;
  const ForeignLink* refusing = nullptr;
  WalkForReading(path, target, refusing);
  return refusing != nullptr ? LinkRefusalWords(*refusing) : std::string();
}

// The kernel's own check of the access an open asks for, by the effective user as an open
// makes it.
DosCode AccessVerdict(int dir, const std::string& entry, int access) {
  const int wanted = access == O_RDONLY ? R_OK : access == O_WRONLY ? W_OK : R_OK | W_OK;
  if (faccessat(dir, entry.c_str(), wanted, AT_EACCESS) == 0) return kDosOk;
  return DosCodeFromErrno(errno);
}

DosCode ExistingOpenVerdict(const std::string& path, int access) {
  WriteTarget target;
  if (DosCode c = LinkedFile(path, access, target); c != kDosOk) return c;
  return AccessVerdict(target.Directory(), target.Entry(), access);
}

DosCode CreateEmpty(const std::string& path, int& fd) {
  fd = -1;
  WriteTarget target;
  if (DosCode c = FindWriteTarget(path, LastLink::kFollow, target); c != kDosOk) return c;
  if (DosCode c = WritableHere(target, LastLink::kFollow); c != kDosOk) return c;
  fd = openat(target.Directory(), target.Entry().c_str(),
              O_RDWR | O_CREAT | O_TRUNC | kOpenFlags | O_NOFOLLOW, 0666);
  if (fd < 0) return DosCodeFromErrno(errno);
  std::int64_t size = 0;
  ChangeMark change;
  return KeepIfRegular(fd, size, change);
}

}  // namespace rostram
