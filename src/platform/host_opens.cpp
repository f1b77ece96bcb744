#include "platform/host_opens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_paths.h"
#include "platform/write_places.h"

namespace rostram {

namespace {

// O_NONBLOCK: an entry that turns into a FIFO after it was looked at must not hang the open;
// transfers of a regular file never wait on it.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The entry opened is still a regular file (it may have been swapped since it was looked at).
DosCode KeepIfRegular(int& fd) {
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
  if (err == 0) return kDosOk;
  close(fd);
  fd = -1;
  return DosCodeFromErrno(err);
}

// Looked at before it is opened, so a device is never opened at all (opening some has effects
// of its own, a tape that rewinds).
DosCode OpenForReading(const std::string& path, int& fd) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PathError(errno, path);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) return PathError(errno, path);
  return KeepIfRegular(fd);
}

}  // namespace

DosCode OpenExisting(const std::string& path, int access, int& fd) {
  fd = -1;
  if (access == O_RDONLY) return OpenForReading(path, fd);
  WritePlace place;
  if (DosCode c = FindWritePlace(path, LastLink::kFollow, place); c != kDosOk) return c;
  if (!place.Exists()) return kFileNotFound;
  if (!S_ISREG(place.Status().st_mode)) return kAccessDenied;
  if (WritableHere(place, LastLink::kFollow) != kDosOk) access = O_RDONLY;
  fd = openat(place.Directory(), place.Entry().c_str(), access | kOpenFlags | O_NOFOLLOW);
  if (fd < 0) return DosCodeFromErrno(errno);
  return KeepIfRegular(fd);
}

DosCode CreateEmpty(const std::string& path, int& fd) {
  fd = -1;
  WritePlace place;
  if (DosCode c = FindWritePlace(path, LastLink::kFollow, place); c != kDosOk) return c;
  if (DosCode c = WritableHere(place, LastLink::kFollow); c != kDosOk) return c;
  fd = openat(place.Directory(), place.Entry().c_str(),
              O_RDWR | O_CREAT | O_TRUNC | kOpenFlags | O_NOFOLLOW, 0666);
  if (fd < 0) return DosCodeFromErrno(errno);
  return KeepIfRegular(fd);
}

}  // namespace rostram
