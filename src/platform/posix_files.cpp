// The DOS file services over POSIX.
//
// Positions live in DosFile, not in the descriptor: a seek is a change in memory and every
// transfer is one pread or pwrite at that position, so a record read on a single-node BBS costs
// one system call. Region locks are open-file-description locks (F_OFD_SETLK): they belong to
// the open file, not to the process, so closing another descriptor of the same file never drops
// them, and two opens of one file in one process exclude each other as two nodes do.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/signal_stop_files.h"
#include "platform/signals.h"

namespace rostram {

namespace {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ENOENT means "file not found" only when the directory it should be in exists.
DosCode PathError(int err, const std::string& path) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(DirectoryOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  }
  return DosCodeFromErrno(err);
}

// A name that is a symbolic link stands for the file it leads to, so the file replaced is the
// one the link points at and the link itself stays.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DosCode FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kDosOk;
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return DosCodeFromErrno(errno);
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return DosCodeFromErrno(ENOENT);
    target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  return DosCodeFromErrno(ELOOP);
}

std::uint32_t PackDosStamp(std::time_t t) {
  struct tm lt;
  if (localtime_r(&t, &lt) == nullptr) return 0;
  int year = lt.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1 January 1980, the first DOS date
  if (year > 2107) {
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  int second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
  std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  std::uint32_t time =
      static_cast<std::uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (second / 2));
  return (date << 16) | time;
}

std::time_t UnpackDosStamp(std::uint32_t stamp) {
  struct tm lt = {};
  lt.tm_year = static_cast<int>((stamp >> 25) & 0x7F) + 80;
  lt.tm_mon = static_cast<int>((stamp >> 21) & 0x0F) - 1;
  lt.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
  lt.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
  lt.tm_min = static_cast<int>((stamp >> 5) & 0x3F);
  lt.tm_sec = static_cast<int>(stamp & 0x1F) * 2;
  lt.tm_isdst = -1;
  return mktime(&lt);
}

int AccessFlags(std::uint8_t mode) {
  switch (mode & 0x03) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// Opens without waiting (a FIFO under a data file's name must not hang the run), then gives the
// descriptor ordinary blocking transfers. A directory is refused with 5, as DOS refuses it.
DosCode OpenHostFile(const std::string& path, int flags, int& fd) {
  fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return PathError(errno, path);
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(fd);
    fd = -1;
    return DosCodeFromErrno(err);
  }
  // Transfers of a regular file never wait on O_NONBLOCK, so only other kinds of file need it
  // taken off (two system calls on every open otherwise).
  if (!S_ISREG(st.st_mode)) {
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return kDosOk;
}

// Another open file holds a lock on part of [offset, offset + count).
bool ForeignLockOn(int fd, std::int64_t offset, std::size_t count) {
  if (count == 0) return false;
  struct flock lk = {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = offset;
  lk.l_len = static_cast<off_t>(count);
  lk.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &lk) != 0) return false;
  return lk.l_type != F_UNLCK;
}

// A DOS region of length 0 holds no byte; to POSIX it would mean "from offset on, for ever".
DosCode SetRegionLock(DosFile& f, short type, std::uint32_t offset, std::uint32_t length) {
  if (!IsOpen(f)) return kInvalidHandle;
  if (length == 0) return kDosOk;
  struct flock lk = {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = static_cast<off_t>(offset);
  lk.l_len = static_cast<off_t>(length);
  lk.l_pid = 0;
  while (fcntl(f.Handle, F_OFD_SETLK, &lk) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    return DosCodeFromErrno(errno);
  }
  return kDosOk;
}

// A name no other run picks: the process, a counter and the clock, with O_EXCL or link()
// refusing whatever already exists.
std::string UniqueName(const std::string& dir, const std::string& base) {
  static unsigned counter = 0;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  unsigned long mix = static_cast<unsigned long>(ts.tv_nsec) ^
                      (static_cast<unsigned long>(getpid()) << 20) ^ (++counter * 2654435761u);
  return dir + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(mix % 1000000) +
         ".tmp";
}

// A valid descriptor that refuses the transfer was opened without that access: DOS says 5.
DosCode TransferError(int err, int fd) {
  if (err == EBADF && fcntl(fd, F_GETFL) >= 0) return kAccessDenied;
  return DosCodeFromErrno(err);
}

class PosixFileService : public FileService {
 public:
  DosCode Open(DosFile& f, std::uint8_t mode) override {
    std::string path;
    if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
    int fd;
    if (DosCode c = OpenHostFile(path, AccessFlags(mode), fd); c != kDosOk) return c;
    f.Handle = fd;
    f.Position = 0;
    return kDosOk;
  }

  DosCode Create(DosFile& f) override {
    std::string path;
    if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
    int fd;
    if (DosCode c = OpenHostFile(path, O_RDWR | O_CREAT | O_TRUNC, fd); c != kDosOk) return c;
    f.Handle = fd;
    f.Position = 0;
    return kDosOk;
  }

  // Never retried: on Linux the descriptor is gone even when close reports EINTR, and a retry
  // could close a descriptor another open has just been given.
  DosCode Close(DosFile& f) override {
    if (!IsOpen(f)) return kInvalidHandle;
    int fd = f.Handle;
    f.Handle = -1;
    DropNamedTemporary(fd);
    if (close(fd) != 0 && errno != EINTR) return DosCodeFromErrno(errno);
    return kDosOk;
  }

  // DOS takes any 32-bit position from the start: one below 0 (the address of a damaged
  // record number) lies far beyond the end, where a read finds nothing and a write no room.
  DosCode Seek(DosFile& f, std::int64_t offset) override {
    if (!IsOpen(f)) return kInvalidHandle;
    f.Position = offset;
    return kDosOk;
  }

  DosCode SeekEnd(DosFile& f, std::int64_t& size) override {
    size = 0;
    if (!IsOpen(f)) return kInvalidHandle;
    off_t end = lseek(f.Handle, 0, SEEK_END);
    if (end < 0) return DosCodeFromErrno(errno);
    size = end;
    f.Position = end;
    return kDosOk;
  }

  DosCode Read(DosFile& f, void* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (!IsOpen(f)) return kInvalidHandle;
    if (count > 0 && f.Position < 0) return kShortRead;
    if (lockCheck_ && ForeignLockOn(f.Handle, f.Position, count)) return kLockViolation;
    auto* p = static_cast<char*>(buffer);
    while (got < count) {
      ssize_t n = pread(f.Handle, p + got, count - got, static_cast<off_t>(f.Position));
      if (n < 0 && errno == EINTR) {
        TakeSignalStop();
        continue;
      }
      if (n < 0) return TransferError(errno, f.Handle);
      if (n == 0) return kShortRead;
      got += static_cast<std::size_t>(n);
      f.Position += n;
    }
    return kDosOk;
  }

  DosCode Write(DosFile& f, const void* buffer, std::size_t count, std::size_t& put) override {
    put = 0;
    if (!IsOpen(f)) return kInvalidHandle;
    if (count > 0 && f.Position < 0) return kShortWrite;
    if (lockCheck_ && ForeignLockOn(f.Handle, f.Position, count)) return kLockViolation;
    const auto* p = static_cast<const char*>(buffer);
    while (put < count) {
      ssize_t n = pwrite(f.Handle, p + put, count - put, static_cast<off_t>(f.Position));
      if (n < 0 && errno == EINTR) {
        TakeSignalStop();
        continue;
      }
      if (n < 0) return TransferError(errno, f.Handle);
      if (n == 0) return kShortWrite;
      put += static_cast<std::size_t>(n);
      f.Position += n;
    }
    return kDosOk;
  }

  DosCode Lock(DosFile& f, std::uint32_t offset, std::uint32_t length) override {
    return SetRegionLock(f, F_WRLCK, offset, length);
  }

  DosCode Unlock(DosFile& f, std::uint32_t offset, std::uint32_t length) override {
    return SetRegionLock(f, F_UNLCK, offset, length);
  }

  // A device or pipe has nothing to bring to disk; fsync answers EINVAL there.
  DosCode Commit(DosFile& f) override {
    if (!IsOpen(f)) return kInvalidHandle;
    if (fsync(f.Handle) != 0 && errno != EINVAL) return DosCodeFromErrno(errno);
    return kDosOk;
  }

  DosCode Duplicate(DosFile& f, DosFile& copy) override {
    if (!IsOpen(f)) return kInvalidHandle;
    int fd = fcntl(f.Handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return DosCodeFromErrno(errno);
    copy.Name = f.Name;
    copy.Origin = f.Origin;
    copy.Handle = fd;
    copy.Position = f.Position;
    return kDosOk;
  }

  DosCode GetStamp(DosFile& f, std::uint32_t& stamp) override {
    stamp = 0;
    if (!IsOpen(f)) return kInvalidHandle;
    struct stat st;
    if (fstat(f.Handle, &st) != 0) return DosCodeFromErrno(errno);
    stamp = PackDosStamp(st.st_mtime);
    return kDosOk;
  }

  DosCode SetStamp(DosFile& f, std::uint32_t stamp) override {
    if (!IsOpen(f)) return kInvalidHandle;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = UnpackDosStamp(stamp);
    times[1].tv_nsec = 0;
    if (futimens(f.Handle, times) != 0) return DosCodeFromErrno(errno);
    return kDosOk;
  }

  // Only an exact name is searched for (the callers never pass wildcards). A directory, a
  // device or a link to one is not a plain file and is not found.
  DosCode FindFirst(DosName name, std::uint8_t, FoundFile& found) override {
    found = FoundFile{};
    std::string path;
    if (DosCode c = HostPath(name, path); c != kDosOk) return c;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return PathError(errno, path);
    if (!S_ISREG(st.st_mode)) return kNoMoreFiles;
    found.Size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    found.Stamp = PackDosStamp(st.st_mtime);
    return kDosOk;
  }

  DosCode Delete(DosName name) override {
    std::string path;
    if (DosCode c = HostPath(name, path); c != kDosOk) return c;
    if (unlink(path.c_str()) != 0) return PathError(errno, path);
    return kDosOk;
  }

  DosCode CreateUnnamed(DosFile& f, DosName name) override {
    AssignName(f, name);  // `name` may view f.Name: only the copy is used from here on
    f.Handle = -1;
    f.Position = 0;
    std::string path, target;
    if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
    // A link that leads nowhere (dangling, or a loop) says nothing about where the file
    // belongs: the unnamed file then lives in the directory of the name as given, which is
    // all a scratch file needs; publishing through such a link fails later, in its own words.
    if (FollowLinks(path, target) != kDosOk || !IsDirectory(DirectoryOf(target))) target = path;
    std::string dir = DirectoryOf(target);
    if (!namedTemporaries_) {
      int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd >= 0) {
        f.Handle = fd;
        return kDosOk;
      }
      // EISDIR: a kernel that does not know O_TMPFILE; EOPNOTSUPP: a file system without it.
      if (errno != EOPNOTSUPP && errno != EISDIR) return PathError(errno, target);
    }
    return CreateNamedTemporary(f, dir, BaseNameOf(target));
  }

  // The new file gets a temporary name beside the target first and is then renamed over it,
  // so a reader sees the old file or the new one, never a part. The file replaced keeps its
  // permission bits.
  DosCode Publish(DosFile& f, DosName target) override {
    if (!IsOpen(f)) return kInvalidHandle;
    std::string path, final;
    if (DosCode c = HostPath(target, path); c != kDosOk) return c;
    if (DosCode c = FollowLinks(path, final); c != kDosOk) return c;
    std::string dir = DirectoryOf(final);
    struct stat old;
    if (stat(final.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      fchmod(f.Handle, old.st_mode & 07777);
    }
    if (fsync(f.Handle) != 0) return DosCodeFromErrno(errno);
    auto named = namedFiles_.find(f.Handle);
    std::string temporary;
    if (named != namedFiles_.end()) {
      temporary = named->second;
    } else if (DosCode c = LinkUnnamed(f.Handle, dir, BaseNameOf(final), temporary); c != kDosOk) {
      return c;
    }
    if (rename(temporary.c_str(), final.c_str()) != 0) {
      int err = errno;
      if (named == namedFiles_.end()) unlink(temporary.c_str());
      return PathError(err, final);
    }
    if (named != namedFiles_.end()) {
      namedFiles_.erase(named);
    } else {
      // A file published before already had the target's name: rename() of two names of one
      // file does nothing and leaves both.
      struct stat st;
      if (lstat(temporary.c_str(), &st) == 0) unlink(temporary.c_str());
    }
    SyncDirectory(dir);
    return kDosOk;
  }

  void SetForeignLockCheck(bool on) override { lockCheck_ = on; }

  void UseNamedTemporaries(bool on) { namedTemporaries_ = on; }

 private:
  // Where the file system refuses O_TMPFILE: a fresh name made with O_EXCL (which never follows
  // a link), removed again when the file is closed unpublished. Only a killed run can leave
  // one of these behind; its name starts with a dot and ends in ".tmp".
  DosCode CreateNamedTemporary(DosFile& f, const std::string& dir, const std::string& base) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = UniqueName(dir, base);
      int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        f.Handle = fd;
        namedFiles_[fd] = name;
        return kDosOk;
      }
      if (errno != EEXIST) return PathError(errno, name);
    }
    return DosCodeFromErrno(EEXIST);
  }

  DosCode LinkUnnamed(int fd, const std::string& dir, const std::string& base,
                      std::string& temporary) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary = UniqueName(dir, base);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return kDosOk;
      }
      if (errno != EEXIST) return PathError(errno, temporary);
    }
    return DosCodeFromErrno(EEXIST);
  }

  void DropNamedTemporary(int fd) {
    auto named = namedFiles_.find(fd);
    if (named == namedFiles_.end()) return;
    unlink(named->second.c_str());
    namedFiles_.erase(named);
  }

  // The rename reaches the disk with the directory; a failure here loses nothing already
  // visible, so it is not reported.
  static void SyncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
  }

  bool lockCheck_ = false;
  bool namedTemporaries_ = false;
  std::map<int, std::string> namedFiles_;  // descriptor -> temporary name (fallback only)
};

PosixFileService posixFiles;
SignalStopFiles programFiles(posixFiles);
FileService* currentFiles = &programFiles;

}  // namespace

FileService& Files() {
  return *currentFiles;
}

void SetFileService(FileService* service) {
  currentFiles = service != nullptr ? service : &programFiles;
}

FileService& PosixFiles() {
  return programFiles;
}

void UseNamedTemporaryFiles(bool on) {
  posixFiles.UseNamedTemporaries(on);
}

}  // namespace rostram
