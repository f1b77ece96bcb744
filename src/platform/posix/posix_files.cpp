// The DOS file services over POSIX.
//
// Positions live in DosFile, not in the descriptor: a seek is a change in memory and every
// transfer is one pread or pwrite at that position, so a record read on a single-node BBS costs
// one system call. Region locks are open-file-description locks (F_OFD_SETLK): they belong to
// the open file, not to the process, so closing another descriptor of the same file never drops
// them, and two opens of one file in one process exclude each other as two nodes do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/paths/host_paths.h"
#include "platform/posix/current_service.h"
#include "platform/posix/dos_stamps.h"
#include "platform/posix/host_opens.h"
#include "platform/posix/signal_stop_files.h"
#include "platform/signals.h"
#include "publish/unnamed_files.h"

namespace rostram {

namespace {

// One region that another open file holds locked over part of [offset, offset + count), cut to
// that range: 0 with length 0 when there is none, else 0 or the errno of a failed look.
int LookForForeignLock(int fd, std::int64_t offset, std::size_t count, std::int64_t& start,
                       std::int64_t& length) {
  start = offset;
  length = 0;
  if (count == 0 || offset < 0) return 0;
  struct flock lk = {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = offset;
  lk.l_len = static_cast<off_t>(count);
  if (fcntl(fd, F_OFD_GETLK, &lk) != 0) return errno;
  if (lk.l_type == F_UNLCK) return 0;
  // A length of 0 holds on to the end of the file and beyond.
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  const std::int64_t heldEnd = lk.l_len == 0 ? end : std::int64_t{lk.l_start} + lk.l_len;
  start = std::max<std::int64_t>(offset, lk.l_start);
  length = std::min(end, heldEnd) - start;
  return 0;
}

// Another open file holds a lock on part of [offset, offset + count).
bool ForeignLockOn(int fd, std::int64_t offset, std::size_t count) {
  std::int64_t start = 0, length = 0;
  return LookForForeignLock(fd, offset, count, start, length) == 0 && length > 0;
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
    std::int64_t size = -1;
    ChangeMark change;
    if (DosCode c = OpenExisting(path, HostAccessOf(mode), fd, size, change); c != kDosOk) {
      return c;
    }
    f.Handle = fd;
    f.Position = 0;
    f.OpenedSize = size;
    f.Change = change;
    return kDosOk;
  }

  DosCode Create(DosFile& f) override {
    std::string path;
    if (DosCode c = HostPath(NameOf(f), path); c != kDosOk) return c;
    int fd;
    if (DosCode c = CreateEmpty(path, fd); c != kDosOk) return c;
    f.Handle = fd;
    f.Position = 0;
    return kDosOk;
  }

  // Never retried: on Linux the descriptor is gone even when close reports EINTR, and a retry
  // could close a descriptor another open has just been given.
  DosCode Close(DosFile& f) override {
    const int fd = f.Handle;
    f.Handle = -1;
    f.OpenedSize = -1;
    f.Change = ChangeMark{};
    if (fd < 0) return kInvalidHandle;
    unnamed_.Forget(fd);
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
    unnamed_.Wrote(f.Handle, f.Position);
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
    if (DosCode c = unnamed_.WaitForEarlySyncs(f.Handle); c != kDosOk) return c;
    if (fsync(f.Handle) != 0 && errno != EINVAL) return DosCodeFromErrno(errno);
    unnamed_.Synced(f.Handle);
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

  // Setting the time is a change to the file: one opened for reading only is left as it was.
  DosCode SetStamp(DosFile& f, std::uint32_t stamp) override {
    if (!IsOpen(f)) return kInvalidHandle;
    int access = fcntl(f.Handle, F_GETFL);
    if (access < 0) return DosCodeFromErrno(errno);
    if ((access & O_ACCMODE) == O_RDONLY) return kAccessDenied;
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
    if (DosCode c = StatusForReading(path, st); c != kDosOk) return c;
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

  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    return unnamed_.Create(f, name, naming);
  }

  DosCode Publish(DosFile& f, DosName target) override { return unnamed_.Publish(f, target); }
  void LookAtPublishTarget(DosName name, Naming naming, PublishTarget& target) override {
    UnnamedFiles::Look(name, naming, target);
  }

  DosCode TakeOwnerOf(DosFile& f, const DosFile& model) override {
    if (!IsOpen(f) || !IsOpen(model)) return kInvalidHandle;
    struct stat st;
    if (fstat(model.Handle, &st) != 0) return DosCodeFromErrno(errno);
    return TakeOwnerAndGroup(f.Handle, st) ? kDosOk : kAccessDenied;
  }

  void SetForeignLockCheck(bool on) override { lockCheck_ = on; }

  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override {
    mark = ChangeMark{};
    if (!IsOpen(f)) return kInvalidHandle;
    struct stat st;
    if (fstat(f.Handle, &st) != 0) return DosCodeFromErrno(errno);
    mark = ChangeMarkOf(st);
    return kDosOk;
  }

  DosCode FindForeignLock(DosFile& f, std::int64_t offset, std::size_t count, std::int64_t& start,
                          std::int64_t& length) override {
    start = offset;
    length = 0;
    if (!IsOpen(f)) return kInvalidHandle;
    const int err = LookForForeignLock(f.Handle, offset, count, start, length);
    return err == 0 ? kDosOk : DosCodeFromErrno(err);
  }

  void UseFallback(HostFallback level) { unnamed_.UseFallback(level); }

 private:
  bool lockCheck_ = false;
  UnnamedFiles unnamed_;
};

PosixFileService posixFiles;
SignalStopFiles programFiles(posixFiles);
CurrentService<FileService> currentFiles(programFiles);

}  // namespace

FileService& Files() {
  return currentFiles.Get();
}

void SetFileService(FileService* service) {
  currentFiles.Set(service);
}

FileService& PosixFiles() {
  return programFiles;
}

std::int64_t FreeBytesBeside(const DosFile& f) {
  struct statvfs fs {};
  if (!IsOpen(f) || ::fstatvfs(f.Handle, &fs) != 0) return -1;
  const auto bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<std::int64_t>(bytes);
}

void WillReadFrontToBack(const DosFile& f) {
  if (IsOpen(f)) ::posix_fadvise(f.Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void UseHostFallback(HostFallback level) {
  posixFiles.UseFallback(level);
}

void UseNamedTemporaryFiles(bool on) {
  UseHostFallback(on ? HostFallback::kNamedTemporaries : HostFallback::kNone);
}

}  // namespace rostram
