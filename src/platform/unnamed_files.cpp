#include "platform/unnamed_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_names.h"
#include "platform/host_paths.h"

namespace rostram {

namespace {

// A name that is a symbolic link stands for the file it leads to, so the file replaced is the
// one the link points at and the link itself stays.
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

// The rename reaches the disk with the directory; a failure here loses nothing already
// visible, so it is not reported.
void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

DosCode UnnamedFiles::Create(DosFile& f, std::string_view name) {
  f.Name = std::string(name);
  f.Handle = -1;
  f.Position = 0;
  std::string path, target;
  if (DosCode c = HostPath(name, path); c != kDosOk) return c;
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
DosCode UnnamedFiles::Publish(DosFile& f, std::string_view target) {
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

void UnnamedFiles::Forget(int fd) {
  auto named = namedFiles_.find(fd);
  if (named == namedFiles_.end()) return;
  unlink(named->second.c_str());
  namedFiles_.erase(named);
}

// Where the file system refuses O_TMPFILE: a fresh name made with O_EXCL (which never follows
// a link), removed again when the file is closed unpublished. Only a killed run can leave
// one of these behind; its name starts with a dot and ends in ".tmp".
DosCode UnnamedFiles::CreateNamedTemporary(DosFile& f, const std::string& dir,
                                           const std::string& base) {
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

DosCode UnnamedFiles::LinkUnnamed(int fd, const std::string& dir, const std::string& base,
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

}  // namespace rostram
