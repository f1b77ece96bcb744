#include "platform/paths/write_targets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/paths/host_paths.h"

namespace rostram {

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a walk

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int OpenPath(int dir, const char* name) {
  return openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// The components of a path, in order; empty ones and "." say nothing and are left out.
void PushComponents(const std::string& path, std::deque<std::string>& todo) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(i, end - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = end + 1;
  }
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The walked path of the directory `name` leads to from `dir` (which begins with "." or "/").
std::string Joined(const std::string& dir, const std::string& name) {
  if (name == ".." && dir != "/") {
    std::size_t slash = dir.find_last_of('/');
    std::string last = dir.substr(slash + 1);
    if (last != "." && last != "..") return slash == 0 ? "/" : dir.substr(0, slash);
  }
  if (name == "..") return dir == "/" ? dir : dir + "/..";
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool ReadLinkAt(int fd, std::string& target) {
  std::string buffer(4096, '\0');
  ssize_t n = readlinkat(fd, "", buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

struct Identity {
  dev_t Device;
  ino_t Inode;
  bool operator==(const Identity& o) const { return Device == o.Device && Inode == o.Inode; }
};

Identity IdentityOf(const struct stat& st) {
  return Identity{st.st_dev, st.st_ino};
}

// The directories that writes may reach through anyone's links: the mapped drives and the
// current directory. Taken afresh at each check (the environment is the sysop's, and tests
// change it).
std::vector<Identity> WritableRoots() {
  std::vector<Identity> roots;
  struct stat st;
  if (stat(".", &st) == 0) roots.push_back(IdentityOf(st));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = std::string("ROSTRAM_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    if (stat(value, &st) == 0 && S_ISDIR(st.st_mode)) roots.push_back(IdentityOf(st));
  }
  return roots;
}

bool IsRoot(const Identity& id, const std::vector<Identity>& roots) {
  for (const Identity& r : roots) {
    if (r == id) return true;
  }
  return false;
}

// Whether `dir` is one of the roots or lies below one: its parents are climbed through "..",
// which the kernel resolves to the real parent whatever links led to the directory.
bool InsideRoots(int dir) {
  const std::vector<Identity> roots = WritableRoots();
  Descriptor current(fcntl(dir, F_DUPFD_CLOEXEC, 0));
  struct stat st;
  if (!current.Valid() || fstat(current.Get(), &st) != 0) return false;
  for (;;) {
    Identity id = IdentityOf(st);
    if (IsRoot(id, roots)) return true;
    Descriptor parent(openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid() || fstat(parent.Get(), &st) != 0) return false;
    if (IdentityOf(st) == id) return false;  // the root of the file system
    current.Reset(parent.Release());
  }
}

// In a sticky directory only the owner of an entry, the owner of the directory and root may
// remove or replace it.
bool StickyKeepsEntry(int dir, const WriteTarget& target) {
  struct stat st;
  if (!target.Exists() || fstat(dir, &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = geteuid();
  return me != 0 && target.Status().st_uid != me && st.st_uid != me;
}

}  // namespace

WriteTarget::~WriteTarget() {
  if (directory_ >= 0) close(directory_);
}

void WriteTarget::SetDirectory(int fd, std::string path) {
  if (directory_ >= 0) close(directory_);
  directory_ = fd;
  directoryPath_ = std::move(path);
}

// One walk of a path, component by component, through descriptors.
class WriteTargetWalk {
 public:
  WriteTargetWalk(WriteTarget& target, LastLink last) : target_(target), last_(last) {}

  DosCode Run(const std::string& path) {
    PushComponents(path, todo_);
    const bool absolute = !path.empty() && path[0] == '/';
    target_.SetDirectory(OpenPath(AT_FDCWD, absolute ? "/" : "."), absolute ? "/" : ".");
    target_.entry_.clear();
    target_.exists_ = false;
    target_.foreignLinks_.clear();
    if (target_.directory_ < 0) return DosCodeFromErrno(errno);
    while (!todo_.empty()) {
      std::string name = std::move(todo_.front());
      todo_.pop_front();
      bool done = false;
      if (DosCode c = Step(name, done); c != kDosOk || done) return c;
    }
    return kAccessDenied;  // the path names a directory
  }

 private:
  // Takes one component: into a directory, along a link, or to the entry named.
  DosCode Step(const std::string& name, bool& done) {
    const bool final = todo_.empty();
    Descriptor entry(OpenPath(target_.directory_, name.c_str()));
    if (!entry.Valid()) {
      if (errno != ENOENT) return DosCodeFromErrno(errno);
      if (!final) return kPathNotFound;
      done = true;
      target_.entry_ = name;
      return kDosOk;
    }
    struct stat st;
    if (fstat(entry.Get(), &st) != 0) return DosCodeFromErrno(errno);
    if (S_ISLNK(st.st_mode) && (!final || last_ == LastLink::kFollow)) {
      return FollowLink(entry.Get(), st, name, final);
    }
    if (final && name != "..") {
      done = true;
      target_.entry_ = name;
      target_.exists_ = true;
      target_.status_ = st;
      return kDosOk;
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;
    target_.SetDirectory(entry.Release(), Joined(target_.directoryPath_, name));
    return kDosOk;
  }

  // What the link says is walked next, from the root when it is absolute.
  DosCode FollowLink(int link, const struct stat& st, const std::string& name, bool final) {
    std::string target;
    if (++links_ > kMostLinks) return DosCodeFromErrno(ELOOP);
    if (!ReadLinkAt(link, target)) return DosCodeFromErrno(ENAMETOOLONG);
    if (target.empty()) return final ? kFileNotFound : kPathNotFound;
    if (!TrustedLinkOwner(st.st_uid)) {
      target_.foreignLinks_.push_back({st.st_uid, Joined(target_.directoryPath_, name)});
    }
    if (target[0] == '/') target_.SetDirectory(OpenPath(AT_FDCWD, "/"), "/");
    if (target_.directory_ < 0) return DosCodeFromErrno(errno);
    PushComponents(target, todo_);
    return kDosOk;
  }

  WriteTarget& target_;
  const LastLink last_;
  std::deque<std::string> todo_;
  int links_ = 0;
};

DosCode FindWriteTarget(const std::string& path, LastLink last, WriteTarget& target) {
  return WriteTargetWalk(target, last).Run(path);
}

// The answer 5 and, where it is asked for, why in words.
DosCode Refused(std::string* why, std::string words) {
  if (why != nullptr) *why = std::move(words);
  return kAccessDenied;
}

DosCode WritableHere(const WriteTarget& target, LastLink last, std::string* why) {
  if (target.Exists()) {
    const mode_t mode = target.Status().st_mode;
    if (S_ISDIR(mode)) return Refused(why, "is a directory");
    if (!S_ISREG(mode) && !(last == LastLink::kKeep && S_ISLNK(mode))) {
      return Refused(why, "is not a regular file");
    }
  }
  if (target.ThroughForeignLink() && !InsideRoots(target.Directory())) {
    return Refused(why,
                   "is reached through another user's symbolic link that leads out of the "
                   "drives and the current directory");
  }
  return kDosOk;
}

DosCode ReplaceableHere(const WriteTarget& target, LastLink last, std::string* why) {
  if (DosCode c = WritableHere(target, last, why); c != kDosOk) return c;
  const int dir = target.Directory();
  if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    const DosCode c = DosCodeFromErrno(errno);
    Refused(why, errno == EROFS ? "its directory is on a read-only file system"
                                : "this user cannot write its directory " +
                                      AbsoluteHostPath(target.DirectoryPath()));
    return c;
  }
  if (StickyKeepsEntry(dir, target)) {
    return Refused(why, "its directory is sticky, and it belongs to another user");
  }
  return kDosOk;
}

}  // namespace rostram
