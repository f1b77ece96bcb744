#include "publish/staging_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths/write_targets.h"
#include "platform/stop.h"
#include "publish/quiet_thread.h"
#include "publish/unnamed_files.h"

namespace rostram {

namespace {

constexpr int kNameTries = 100;

struct Staging {
  std::string Target;      // DIR as the sysop gave it
  int Parent = -1;         // the directory that holds DIR (O_PATH)
  std::string ParentPath;  // as walked, for messages
  std::string Entry;       // DIR's name in it, after the sysop's links
  std::string Name;        // the directory the pages are built in, in Parent
  int Directory = -1;      // that directory, open
  bool Existed = false;    // DIR stood there when the run began
  struct stat Old {};      // and its status then
  // After the swap: the old catalogue's removal, under Name, and whether it went whole.
  std::thread Removal;
  std::atomic<bool> RemovedWhole{true};
};

Staging TheStaging;

[[noreturn]] void Refuse(const std::string& dir, const std::string& why) {
  WriteDiagnostic("the web catalogue " + dir + " " + why);
  RunTimeError(kAccessDenied, IoLocation("create", dir));
}

[[noreturn]] void HostFailure(std::string_view operation) {
  RunTimeError(DosCodeFromErrno(errno), IoLocation(operation, TheStaging.Target));
}

// The names in a directory, "." and ".." left out; false where it cannot be read.
bool NamesIn(int directory, std::vector<std::string>& names) {
  const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  DIR* stream = copy >= 0 ? fdopendir(copy) : nullptr;
  if (stream == nullptr) {
    if (copy >= 0) close(copy);
    return false;
  }
  while (const dirent* e = readdir(stream)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  return true;
}

// Removes `name` in `parent` and, when it is a directory, all it holds; links inside are
// removed, never followed. Quiet: false where anything stayed.
bool RemoveTree(int parent, const std::string& name) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
  std::vector<std::string> names;
  bool whole = NamesIn(fd, names);
  for (const std::string& n : names) {
    if (unlinkat(fd, n.c_str(), 0) == 0) continue;
    whole = (errno == EISDIR || errno == EPERM) ? RemoveTree(fd, n) && whole : false;
  }
  close(fd);
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && whole;
}

// An old catalogue of a thousand pages and more takes the file system longer to unlink than
// the run takes to write the new one: its files are unlinked by several threads, each its own
// share, and its directories last, each after what it held.
constexpr unsigned kRemovers = 8;

struct TreeDirectory {
  int Parent;  // the directory that holds it, open
  std::string Name;
  int Fd;
};

struct OldTree {
  std::vector<TreeDirectory> Directories;          // each after the one that holds it
  std::vector<std::pair<int, std::string>> Files;  // each in a directory of the list
  std::atomic<bool> Whole{true};
};

// The directory `name` in `parent`, open as `fd`, and every directory under it listed; what is
// no directory (a link to one too) noted for its unlink.
void ListTree(int parent, std::string name, int fd, OldTree& tree) {
  tree.Directories.push_back(TreeDirectory{parent, std::move(name), fd});
  std::vector<std::string> names;
  if (!NamesIn(fd, names)) tree.Whole = false;
  for (std::string& n : names) {
    const int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      ListTree(fd, std::move(n), sub, tree);
    } else {
      tree.Files.emplace_back(fd, std::move(n));
    }
  }
}

// Every `step`th file from `first`: one that became a directory meanwhile goes whole.
void UnlinkShare(OldTree& tree, std::size_t first, std::size_t step) {
  for (std::size_t i = first; i < tree.Files.size(); i += step) {
    const auto& [dir, name] = tree.Files[i];
    if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if ((errno != EISDIR && errno != EPERM) || !RemoveTree(dir, name)) tree.Whole = false;
  }
}

void UnlinkFiles(OldTree& tree) {
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(kRemovers, (tree.Files.size() + 63) / 64));
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.push_back(StartQuietThread([&tree, i, threads] { UnlinkShare(tree, i, threads); }));
    } catch (const std::system_error&) {
      // The shares of the helpers not started are this thread's.
      for (unsigned k = i; k < threads; ++k) UnlinkShare(tree, k, threads);
      break;
    }
  }
  UnlinkShare(tree, 0, std::max(threads, 1u));
  for (std::thread& t : helpers) t.join();
}

// RemoveTree for a tree of many files.
bool RemoveOldTree(int parent, const std::string& name) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
  OldTree tree;
  ListTree(parent, name, fd, tree);
  UnlinkFiles(tree);
  bool whole = tree.Whole;
  for (std::size_t i = tree.Directories.size(); i-- > 0;) {
    const TreeDirectory& d = tree.Directories[i];
    close(d.Fd);
    if (unlinkat(d.Parent, d.Name.c_str(), AT_REMOVEDIR) != 0) whole = false;
  }
  return whole;
}

// Whether the directory `entry` in `parent` may be replaced: it is empty or holds the mark of
// a catalogue; an empty answer where it may, else why not.
std::string WhyKept(int parent, const std::string& entry) {
  const int fd = openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? "is not a directory" : "cannot be read";
  std::vector<std::string> names;
  const bool read = NamesIn(fd, names);
  struct stat st;
  const bool marked = fstatat(fd, kCatalogueMark, &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(fd);
  if (!read) return "cannot be read";
  if (names.empty() || marked) return {};
  return std::string("holds files but no ") + kCatalogueMark +
         ": it is no catalogue this program made, and is left as it is";
}

void CheckPlace(const std::string& dir, const WriteTarget& target) {
  if (target.ThroughForeignLink()) {
    Refuse(dir, "is reached through the symbolic link " +
                    target.ForeignLinksOnTheWay().front().Path + " of user " +
                    std::to_string(target.ForeignLinksOnTheWay().front().Owner));
  }
  if (target.Exists() && !S_ISDIR(target.Status().st_mode)) Refuse(dir, "is not a directory");
  if (faccessat(target.Directory(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    RunTimeError(DosCodeFromErrno(errno), IoLocation("create", dir));
  }
  if (!target.Exists()) return;
  if (std::string why = WhyKept(target.Directory(), target.Entry()); !why.empty()) {
    Refuse(dir, why);
  }
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[10] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kLetters[b % 36];
  return suffix;
}

// A directory of a name no one else has, beside DIR; never world-writable.
void MakeDirectory() {
  Staging& s = TheStaging;
  for (int tries = 0; s.Name.empty(); ++tries) {
    std::string name = ".";
    name += s.Entry.substr(0, 200);
    name += ".new-";
    name += RandomSuffix();
    if (mkdirat(s.Parent, name.c_str(), 0777) == 0) {
      s.Name = name;
    } else if (errno != EEXIST || tries >= kNameTries) {
      HostFailure("create");
    }
  }
  s.Directory = openat(s.Parent, s.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (s.Directory < 0 || fstat(s.Directory, &st) != 0) HostFailure("create");
  if ((st.st_mode & S_IWOTH) != 0 && fchmod(s.Directory, st.st_mode & 0777 & ~S_IWOTH) != 0) {
    HostFailure("create");
  }
}

// The new directory takes the owner, group and bits of the one it replaces.
void TakeOldOwner() {
  const Staging& s = TheStaging;
  if (!s.Existed) return;
  TakeOwnerAndGroup(s.Directory, s.Old);
  if (fchmod(s.Directory, s.Old.st_mode & 07777) != 0) HostFailure("publish");
}

// One rename: an exchange where DIR stands, else a move that replaces nothing.
void Swap() {
  Staging& s = TheStaging;
  struct stat st;
  const bool stands = fstatat(s.Parent, s.Entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (stands) {
    if (!S_ISDIR(st.st_mode)) Refuse(s.Target, "is not a directory");
    if (std::string why = WhyKept(s.Parent, s.Entry); !why.empty()) Refuse(s.Target, why);
  }
  const unsigned how = stands ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (renameat2(s.Parent, s.Name.c_str(), s.Parent, s.Entry.c_str(), how) != 0) {
    HostFailure("publish");
  }
  if (!stands) s.Name.clear();
}

}  // namespace

void CreateStagingDir(const std::string& dir) {
  DropStagingDir();
  Staging& s = TheStaging;
  s.Target = dir;
  WriteTarget target;
  CheckIo(FindWriteTarget(dir, LastLink::kFollow, target), "create", dir);
  CheckPlace(dir, target);
  s.Parent = fcntl(target.Directory(), F_DUPFD_CLOEXEC, 0);
  if (s.Parent < 0) HostFailure("create");
  s.ParentPath = target.DirectoryPath();
  s.Entry = target.Entry();
  s.Existed = target.Exists();
  s.Old = target.Status();
  MakeDirectory();
}

int StagingDescriptor() {
  return TheStaging.Directory;
}

std::string PagePath(const std::string& name) {
  const std::string& dir = TheStaging.Target;
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void PublishStagingDir() {
  Staging& s = TheStaging;
  if (syncfs(s.Directory) != 0) HostFailure("commit");
  TakeOldOwner();
  if (fsync(s.Directory) != 0) HostFailure("commit");
  Swap();
  SyncDirectory(s.Parent);
  close(s.Directory);
  s.Directory = -1;
  if (s.Name.empty()) return;
  try {
    s.Removal = StartQuietThread([&s] { s.RemovedWhole = RemoveOldTree(s.Parent, s.Name); });
  } catch (const std::system_error&) {
    s.RemovedWhole = RemoveOldTree(s.Parent, s.Name);
  }
}

void FinishStagingDir() {
  Staging& s = TheStaging;
  if (s.Removal.joinable()) s.Removal.join();
  if (!s.Name.empty() && !s.RemovedWhole) {
    WriteDiagnostic("the old web catalogue, moved to " + s.ParentPath + "/" + s.Name +
                    ", could not be removed whole");
  }
  s.Name.clear();
}

void DropStagingDir() {
  Staging& s = TheStaging;
  // A run that fails after the swap still removes the old catalogue, as a run that ends would.
  if (s.Removal.joinable()) s.Removal.join();
  if (s.Directory >= 0) close(s.Directory);
  if (!s.Name.empty()) RemoveTree(s.Parent, s.Name);
  if (s.Parent >= 0) close(s.Parent);
  s.Target.clear();
  s.Parent = -1;
  s.ParentPath.clear();
  s.Entry.clear();
  s.Name.clear();
  s.Directory = -1;
  s.Existed = false;
  s.Old = {};
  s.RemovedWhole = true;
}

}  // namespace rostram
