#include "publish/unnamed_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/paths/host_paths.h"
#include "platform/paths/write_targets.h"
#include "publish/early_sync.h"

namespace rostram {

namespace {

constexpr int kNameAttempts = 100;

// A name no other run picks: the process, a counter and the clock, with O_EXCL or link()
// refusing whatever already exists. It starts with a dot and ends in ".tmp".
std::string UniqueName(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  unsigned long mix = static_cast<unsigned long>(ts.tv_nsec) ^
                      (static_cast<unsigned long>(getpid()) << 20) ^
                      ((counter.fetch_add(1) + 1) * 2654435761u);
  return "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(mix % 1000000) + ".tmp";
}

std::string ProcSelf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether an unnamed file can be given a name later, and how, found without linking anything:
// linkat() looks the old name up before it makes the new one, and the new name "." always
// exists, so EEXIST says that the old name was found and ENOENT that it was not (AT_EMPTY_PATH
// not permitted, or no /proc).
bool CanBeLinked(int fd, int dir, UnnamedLink& via) {
  if (linkat(fd, "", dir, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST) {
    via = UnnamedLink::kEmptyPath;
    return true;
  }
  if (linkat(AT_FDCWD, ProcSelf(fd).c_str(), dir, ".", AT_SYMLINK_FOLLOW) != 0 && errno == EEXIST) {
    via = UnnamedLink::kProcSelf;
    return true;
  }
  return false;
}

// A link of the unnamed file to `name` in `dir`: 0, 80 when the name is taken, else the code.
DosCode LinkUnnamed(int fd, UnnamedLink via, int dir, const std::string& name) {
  int done = via == UnnamedLink::kEmptyPath
                 ? linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH)
                 : linkat(AT_FDCWD, ProcSelf(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
  if (done == 0) return kDosOk;
  return errno == EEXIST ? kFileExists : DosCodeFromErrno(errno);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A run from root's crontab must not take the BBS's files away from the BBS user.
// Owner and group first: a change of owner clears the set-user-ID and set-group-ID bits.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  TakeOwnerAndGroup(fd, old);
  // A mode already right is not set again: even that is a change a sync then waits for.
  struct stat own;
  if (fstat(fd, &own) == 0 && (own.st_mode & 07777) == (old.st_mode & 07777)) return;
  fchmod(fd, old.st_mode & 07777);
}

DosCode CopyBytes(int from, int to) {
  std::vector<char> buffer(65536);
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeFromErrno(errno);
    if (n == 0) return kDosOk;
    for (ssize_t put = 0; put < n;) {
      ssize_t m = pwrite(to, buffer.data() + put, static_cast<std::size_t>(n - put), at + put);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return m < 0 ? DosCodeFromErrno(errno) : kShortWrite;
      put += m;
    }
    at += n;
  }
}

// Where a file of this naming goes, and whether it may: a fresh name must be free (80 when it is
// taken); any other name is replaced, so whatever stands there must be replaceable.
DosCode TargetFor(const std::string& path, Naming how, WriteTarget& target,
                  std::string* why = nullptr) {
  const LastLink last = how == Naming::kReplacesEntry ? LastLink::kKeep : LastLink::kFollow;
  if (DosCode c = FindWriteTarget(path, last, target); c != kDosOk) {
    if (why != nullptr) *why = c == kPathNotFound ? "a directory on its way is missing" : "";
    return c;
  }
  if (how != Naming::kFreshName) return ReplaceableHere(target, last, why);
  if (DosCode c = WritableHere(target, last, why); c != kDosOk) return c;
  if (target.Exists()) {
    if (why != nullptr) *why = "a file of that name exists";
    return kFileExists;
  }
  return ReplaceableHere(target, last, why);
}

// A scratch file's directory, which alone counts: whatever stands under the name itself, a
// link above all, is never looked at. -1 with the code when it cannot be written in.
int ScratchDirectory(const std::string& path, DosCode& code, std::string* why = nullptr) {
  const std::string dirPath = DirectoryOf(path);
  int dir = open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    code = PathError(errno, path);
    if (why != nullptr) *why = "no directory " + AbsoluteHostPath(dirPath);
    return -1;
  }
  code = faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0 ? kDosOk : DosCodeFromErrno(errno);
  if (code != kDosOk && why != nullptr) {
    *why = "this user cannot write the directory " + AbsoluteHostPath(dirPath);
  }
  return dir;
}

}  // namespace

void SyncDirectory(int dir) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool TakeOwnerAndGroup(int fd, const struct stat& model) {
  struct stat own;
  if (fstat(fd, &own) != 0) return false;
  if (own.st_uid == model.st_uid && own.st_gid == model.st_gid) return true;
  if (fchown(fd, model.st_uid, model.st_gid) == 0) return true;
  // Only root gives a file away; another user may still give it a group of its own.
  return own.st_gid != model.st_gid && fchown(fd, static_cast<uid_t>(-1), model.st_gid) == 0;
}

DosCode UnnamedFiles::Create(DosFile& f, DosName name, Naming how) {
  AssignName(f, name);  // `name` may view f.Name: only the copy is used from here on
  f.Handle = -1;
  f.Position = 0;
  std::string path;
  if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
  if (how == Naming::kScratch) {
    DosCode c = kDosOk;
    int dir = ScratchDirectory(path, c);
    if (c == kDosOk) c = MakeIn(f, dir, DirectoryOf(path), BaseNameOf(path), how);
    if (dir >= 0) close(dir);
    return c;
  }
  WriteTarget target;
  if (DosCode c = TargetFor(path, how, target); c != kDosOk) return c;
  return MakeIn(f, target.Directory(), target.DirectoryPath(), target.Entry(), how);
}

void UnnamedFiles::Look(DosName name, Naming how, PublishTarget& out) {
  out = PublishTarget{};
  std::string path;
  out.Verdict = HostPath(name, path);
  if (out.Verdict != kDosOk) {
    if (auto letter = UnmappedDrive(name)) out.Why = UnmappedDriveWords(*letter);
    return;
  }
  if (how == Naming::kScratch) {
    int dir = ScratchDirectory(path, out.Verdict, &out.Why);
    if (dir >= 0) close(dir);
    out.HostPath = AbsoluteHostPath(path);
    return;
  }
  WriteTarget target;
  out.Verdict = TargetFor(path, how, target, &out.Why);
  if (target.Directory() < 0) return;
  const std::string& dir = target.DirectoryPath();
  out.HostPath = AbsoluteHostPath(dir == "." ? target.Entry() : dir + "/" + target.Entry());
  out.Exists = target.Exists();
  if (out.Exists) out.Links = static_cast<std::uint32_t>(target.Status().st_nlink);
}

void UnnamedFiles::Remember(int fd, Unnamed u) {
  std::lock_guard<std::mutex> lock(lock_);
  files_[fd] = std::move(u);
}

UnnamedFiles::Unnamed* UnnamedFiles::Find(int fd) {
  std::lock_guard<std::mutex> lock(lock_);
  auto known = files_.find(fd);
  return known == files_.end() ? nullptr : &known->second;
}

DosCode UnnamedFiles::MakeIn(DosFile& f, int dir, const std::string& dirPath,
                             const std::string& entry, Naming how) {
  if (fallback_ != HostFallback::kNone) return MakeNamed(f, dir, dirPath, entry, how);
  int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    // EISDIR: a kernel that does not know O_TMPFILE; EOPNOTSUPP: a file system without it.
    if (errno != EOPNOTSUPP && errno != EISDIR) return DosCodeFromErrno(errno);
    return MakeNamed(f, dir, dirPath, entry, how);
  }
  UnnamedLink via = UnnamedLink::kNamed;
  if (how != Naming::kScratch && !CanBeLinked(fd, dir, via)) {
    close(fd);
    return MakeNamed(f, dir, dirPath, entry, how);
  }
  f.Handle = fd;
  Remember(fd, Unnamed{how, via, {}});
  return kDosOk;
}

// O_EXCL never follows a link and never opens what exists: the name is ours alone.
DosCode UnnamedFiles::MakeNamed(DosFile& f, int dir, const std::string& dirPath,
                                const std::string& entry, Naming how) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = UniqueName(entry);
    int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      f.Handle = fd;
      Remember(fd, Unnamed{how, UnnamedLink::kNamed, dirPath + "/" + name});
      return kDosOk;
    }
    if (errno != EEXIST) return DosCodeFromErrno(errno);
  }
  return DosCodeFromErrno(EEXIST);
}

DosCode UnnamedFiles::Publish(DosFile& f, DosName name) {
  if (!IsOpen(f)) return kInvalidHandle;
  Unnamed* known = Find(f.Handle);
  if (known == nullptr || known->How == Naming::kScratch) return kAccessDenied;
  Unnamed& u = *known;
  std::string path;
  if (DosCode c = HostPath(name, path); c != kDosOk) return c;
  const LastLink last = u.How == Naming::kReplacesEntry ? LastLink::kKeep : LastLink::kFollow;
  WriteTarget target;
  if (DosCode c = FindWriteTarget(path, last, target); c != kDosOk) return c;
  const DosCode allowed =
      u.How == Naming::kFreshName ? WritableHere(target, last) : ReplaceableHere(target, last);
  if (allowed != kDosOk) return allowed;
  struct stat own;
  if (fstat(f.Handle, &own) != 0) return DosCodeFromErrno(errno);
  if (target.Exists() && SameFile(target.Status(), own)) return kDosOk;  // published before
  if (u.How == Naming::kFreshName && target.Exists()) return kFileExists;
  if (target.Exists() && S_ISREG(target.Status().st_mode))
    KeepOwnerAndMode(f.Handle, target.Status());
  // The bytes must be on disk before the name is: a commit since the last write has seen to
  // that already. The owner and mode just given travel with the name in the file system's
  // journal, so the sync need not wait for them on their own.
  if (DosCode c = WaitForEarlySyncs(f.Handle); c != kDosOk) return c;
  if (u.Unsynced && fdatasync(f.Handle) != 0) return DosCodeFromErrno(errno);
  DosCode c = u.How == Naming::kFreshName ? NameFresh(u, f.Handle, target)
                                          : NameReplacing(u, f.Handle, target);
  if (c != kDosOk) return c;
  u.Temporary.clear();
  u.Published = true;
  SyncDirectory(target.Directory());
  return kDosOk;
}

DosCode UnnamedFiles::NameFresh(Unnamed& u, int fd, const WriteTarget& target) {
  const int dir = target.Directory();
  const char* entry = target.Entry().c_str();
  if (u.Via != UnnamedLink::kNamed) return LinkUnnamed(fd, u.Via, dir, target.Entry());
  if (fallback_ < HostFallback::kNoNoReplaceRename) {
    if (renameat2(AT_FDCWD, u.Temporary.c_str(), dir, entry, RENAME_NOREPLACE) == 0) {
      return kDosOk;
    }
    if (errno == EEXIST) return kFileExists;
    // EINVAL: a file system without RENAME_NOREPLACE; ENOSYS: a kernel without renameat2.
    if (errno != EINVAL && errno != ENOSYS) return DosCodeFromErrno(errno);
  }
  if (fallback_ < HostFallback::kNoHardLinks) {
    if (linkat(AT_FDCWD, u.Temporary.c_str(), dir, entry, 0) == 0) {
      unlink(u.Temporary.c_str());
      return kDosOk;
    }
    if (errno == EEXIST) return kFileExists;
    // EPERM: a file system without hard links.
    if (errno != EPERM && errno != EOPNOTSUPP) return DosCodeFromErrno(errno);
  }
  return MakeInPlace(u, fd, target);
}

// The last way to a name that replaces nothing: the file is made under it with O_EXCL and the
// bytes are copied in, so a reader may meet it short for a moment. A copy that fails takes the
// half-made file away again. The descriptor then stands for the file in place.
DosCode UnnamedFiles::MakeInPlace(Unnamed& u, int fd, const WriteTarget& target) {
  const int dir = target.Directory();
  const char* entry = target.Entry().c_str();
  int made = openat(dir, entry, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (made < 0) return errno == EEXIST ? kFileExists : DosCodeFromErrno(errno);
  struct stat own;
  DosCode c = fstat(fd, &own) == 0 ? CopyBytes(fd, made) : DosCodeFromErrno(errno);
  if (c == kDosOk) {
    KeepOwnerAndMode(made, own);
    if (fsync(made) != 0) c = DosCodeFromErrno(errno);
  }
  if (c == kDosOk && dup3(made, fd, O_CLOEXEC) < 0) c = DosCodeFromErrno(errno);
  if (c != kDosOk) unlinkat(dir, entry, 0);
  close(made);
  if (c == kDosOk) unlink(u.Temporary.c_str());
  return c;
}

// A name still free is taken by a link, with no temporary name at all; an existing file is
// replaced by a rename from a temporary link, which a SIGKILL between the two calls leaves
// behind (whole, a copy of the new file).
DosCode UnnamedFiles::NameReplacing(Unnamed& u, int fd, const WriteTarget& target) {
  const int dir = target.Directory();
  const char* entry = target.Entry().c_str();
  if (u.Via == UnnamedLink::kNamed) {
    if (u.Temporary.empty()) return kAccessDenied;  // named already, under another name
    if (renameat(AT_FDCWD, u.Temporary.c_str(), dir, entry) != 0) return DosCodeFromErrno(errno);
    return kDosOk;
  }
  if (!target.Exists()) {
    DosCode c = LinkUnnamed(fd, u.Via, dir, target.Entry());
    if (c != kFileExists) return c;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = UniqueName(target.Entry());
    DosCode c = LinkUnnamed(fd, u.Via, dir, temporary);
    if (c == kFileExists) continue;
    if (c != kDosOk) return c;
    if (renameat(dir, temporary.c_str(), dir, entry) == 0) return kDosOk;
    int err = errno;
    unlinkat(dir, temporary.c_str(), 0);
    return DosCodeFromErrno(err);
  }
  return DosCodeFromErrno(EEXIST);
}

namespace {

// Large enough that the calls are few, small enough that the disk starts early.
constexpr std::int64_t kWritebackStep = 1 << 20;

void StartWriteback(int fd, std::int64_t from, std::int64_t to) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)from, (void)to;
#endif
}

}  // namespace

void UnnamedFiles::Wrote(int fd, std::int64_t end) {
  Unnamed* known = Find(fd);
  if (known == nullptr) return;
  Unnamed& u = *known;
  u.Unsynced = true;
  if (u.How == Naming::kScratch || end < u.OnItsWay + kWritebackStep) return;
  // An early sync hands the bytes to the disk itself, in the helper thread. Once named, the file
  // is synced when its writer commits it, as any other file.
  const bool syncAsked = !u.Published && end >= u.SyncAsked + EarlySyncStep() && AskEarlySync(fd);
  if (syncAsked) {
    u.SyncAsked = end;
  } else {
    StartWriteback(fd, u.OnItsWay, end);
  }
  u.OnItsWay = end;
}

// A sync made early that failed may have been the only one to see the write that failed.
DosCode UnnamedFiles::WaitForEarlySyncs(int fd) {
  const int err = FinishEarlySyncs(fd);
  return err == 0 ? kDosOk : DosCodeFromErrno(err);
}

void UnnamedFiles::Synced(int fd) {
  if (Unnamed* known = Find(fd)) known->Unsynced = false;
}

void UnnamedFiles::Forget(int fd) {
  Unnamed* known = Find(fd);
  if (known == nullptr) return;
  FinishEarlySyncs(fd);
  if (!known->Temporary.empty()) unlink(known->Temporary.c_str());
  std::lock_guard<std::mutex> lock(lock_);
  files_.erase(fd);
}

}  // namespace rostram
