// Where whole runs write: never through a link that another user planted and that leads out of
// the drives, never onto a device, a FIFO or a socket, never over a file a node made meanwhile;
// and what they make belongs to the BBS, not to root. Real links (lchown'ed to another user),
// device nodes made here with mknod, FIFOs with a writer that never writes. Each case also
// shows that the run still did what it could: its exit code, the list made.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/paths/foreign_links.h"
#include "reliability/harness.h"
#include "support/entries_under.h"

namespace rostram::test {
namespace {

// Another user and group, the BBS user's stand-ins; no account need exist for them.
constexpr uid_t kBbsUser = 4242;
constexpr gid_t kBbsGroup = 4243;

const std::string kPrecious = "not the program's to write";

bool AsRoot() {
  return geteuid() == 0;
}

// The BBS user's links lead only where he could read himself: the installation is open to
// every user, as a BBS's files are, and so must be the directories above it.
bool BbsUserReaches(const std::string& root) {
  const int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const bool reaches = fd >= 0 && UserCouldSearch(kBbsUser, fd);
  if (fd >= 0) close(fd);
  return reaches;
}

#define SKIP_UNLESS_ROOT()                                                                     \
  do {                                                                                         \
    if (!AsRoot()) GTEST_SKIP() << "links and files of another user need root here";           \
    if (!BbsUserReaches(bbs_.Root.Path())) {                                                   \
      GTEST_SKIP() << "another user cannot reach the temporary directory " << bbs_.Root.Path() \
                   << ", where that user's links lead";                                        \
    }                                                                                          \
  } while (0)

void OpenToEveryone(const std::string& root) {
  fs::permissions(root, fs::perms(0755));
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_symlink()) continue;
    fs::permissions(e.path(), fs::perms(e.is_directory() ? 0755 : 0644));
  }
}

// A character device at `path` that works as the system's /dev/null (minor 3) or /dev/zero
// (minor 5) does, made here and never the system's own; opened and read once to show that
// devices work in this directory. Returns why not, or "".
std::string MakeDeviceNode(const std::string& path, unsigned minor) {
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
    return std::string("no device node can be made here: ") + std::strerror(errno);
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string why = std::strerror(errno);
    unlink(path.c_str());
    return "device nodes do not work here (a nodev mount?): " + why;
  }
  char byte;
  ssize_t n = read(fd, &byte, 1);
  close(fd);
  return n >= 0 ? "" : std::string("the device node cannot be read: ") + std::strerror(errno);
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsLinkTo(const std::string& path, const std::string& target) {
  std::error_code e;
  return fs::is_symlink(path, e) && fs::read_symlink(path, e).string() == target;
}

const std::vector<std::string> kAllAreas = {"GAMES", "TEXTS", "UTILS"};

// The built program, killed when it has not ended within `seconds`: a hang shows as signal 9.
ChildResult RunBuiltWithin(const Bbs& bbs, int seconds) {
  ChildSetup setup = RunSetup();
  setup.TimeLimit = std::chrono::seconds(seconds);
  return RunRostram(bbs, setup);
}

class HostWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    StandardInstallation(bbs_);
    bbs_.Installation.Directories[1].WriteDesc = false;  // GAMES.EDF is made by the run
    bbs_.Write();
    fs::create_directories(outside_);
    OpenToEveryone(bbs_.Root.Path());
  }

  // A symbolic link at `path` to `target`, owned by `owner` (the link itself).
  void Link(const std::string& target, const std::string& path, uid_t owner) {
    std::error_code e;
    fs::remove(path, e);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, kBbsGroup), 0) << path;
  }

  void WritePrecious(const std::string& path) { test::WriteWholeFile(path, kPrecious); }

  // A link made by another user or by the program itself, leading out of the drives or into
  // drive C:, and whether the run may write where it leads.
  struct LinkCase {
    const char* What;
    bool Outside;
    uid_t Owner;
    bool Written;
  };
  static std::vector<LinkCase> LinkCases() {
    return {
        {"another user's link out of the drives", true, kBbsUser, false},
        {"the program's own link out of the drives", true, geteuid(), true},
        {"another user's link into drive C:", false, kBbsUser, true},
    };
  }
  std::string LinkTarget(const LinkCase& c, const std::string& name) const {
    return (c.Outside ? outside_ : bbs_.DriveC) + "/" + name;
  }

  std::string Report() const { return test::ReadWholeFile(bbs_.Report()); }
  std::string Games() const { return bbs_.Layout.DescFiles[1]; }  // GAMES.EDF

  Bbs bbs_;
  std::string outside_ = bbs_.Root.Path() + "/outside";  // in no drive, not the run directory
};

// --- filelist.txt ----------------------------------------------------------------------------

// The sysop's own link publishes the list where it points; another user's link that leads out
// of the drives is refused before any directory is walked; into a drive anyone's link may lead.
TEST_F(HostWrites, ListThroughALinkGoesOnlyWhereTheRulesAllow) {
  SKIP_UNLESS_ROOT();
  for (const LinkCase& row : LinkCases()) {
    SCOPED_TRACE(row.What);
    const std::string target = LinkTarget(row, "ALLFILES.TXT");
    WritePrecious(target);
    Link(target, bbs_.Report(), row.Owner);
    RunResult r = RunInProcess(bbs_);
    EXPECT_TRUE(IsLinkTo(bbs_.Report(), target));
    if (row.Written) {
      EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
      EXPECT_EQ(SectionNames(test::ReadWholeFile(target)), kAllAreas);
    } else {
      EXPECT_EQ(r.ExitCode, 5) << Tail(r.Console);
      EXPECT_NE(r.Console.find("Runtime error 5 at create filelist.txt."), std::string::npos)
          << Tail(r.Console);
      EXPECT_EQ(r.Console.find("Processing"), std::string::npos) << "no directory walked";
      EXPECT_EQ(test::ReadWholeFile(target), kPrecious);
    }
  }
}

// Even through the program's own link: a device stays the device it was.
TEST_F(HostWrites, ListLinkedToADeviceIsRefused) {
  const std::string device = outside_ + "/null";
  if (std::string why = MakeDeviceNode(device, 3); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(symlink(device.c_str(), bbs_.Report().c_str()), 0);
  RunResult r = RunInProcess(bbs_);
  EXPECT_EQ(r.ExitCode, 5) << Tail(r.Console);
  EXPECT_NE(r.Console.find("Runtime error 5 at create filelist.txt."), std::string::npos);
  EXPECT_TRUE(IsCharacterDevice(device));
  EXPECT_TRUE(IsLinkTo(bbs_.Report(), device));
}

// --- The cache -------------------------------------------------------------------------------

// A cache that is a link, whoever made it and wherever it leads, gives way to a regular file;
// what it pointed to is left as it was. A cache that is a device is left alone.
TEST_F(HostWrites, CacheThatIsALinkIsReplacedAndWhatItPointedToKept) {
  const std::string cache = bbs_.Layout.FileDirCache;
  const std::string file = outside_ + "/index";
  const std::string device = outside_ + "/null";
  const std::string noDevice = MakeDeviceNode(device, 3);
  WritePrecious(file);
  struct Row {
    const char* What;
    std::string Target;
  } rows[] = {{"a file out of the drives", file}, {"a device", device}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    if (row.Target == device && !noDevice.empty()) {
      std::printf("[ skipped  ] %s\n", noDevice.c_str());
      continue;
    }
    std::error_code e;
    fs::remove(cache, e);
    ASSERT_EQ(symlink(row.Target.c_str(), cache.c_str()), 0);
    if (AsRoot()) {
      ASSERT_EQ(lchown(cache.c_str(), kBbsUser, kBbsGroup), 0);
    }
    RunResult r = RunInProcess(bbs_);
    EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
    EXPECT_EQ(SectionNames(Report()), kAllAreas);
    EXPECT_TRUE(IsRegularFile(cache));
    EXPECT_EQ(test::ReadIndexCache(cache).size(), 3u);
  }
  EXPECT_EQ(test::ReadWholeFile(file), kPrecious);
  if (noDevice.empty()) {
    EXPECT_TRUE(IsCharacterDevice(device));
  }
}

TEST_F(HostWrites, CacheThatIsADeviceIsLeftAlone) {
  const std::string cache = bbs_.Layout.FileDirCache;
  if (std::string why = MakeDeviceNode(cache, 3); !why.empty()) GTEST_SKIP() << why;
  RunResult r = RunInProcess(bbs_);
  EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
  EXPECT_EQ(SectionNames(Report()), kAllAreas);
  EXPECT_TRUE(IsCharacterDevice(cache));
}

// --- A new description file ------------------------------------------------------------------

// A dangling .EDF link makes the file where it points only where a write may go; else the
// directory is listed without its description file.
TEST_F(HostWrites, DanglingDescriptionLinkCreatesOnlyWhereTheRulesAllow) {
  SKIP_UNLESS_ROOT();
  for (const LinkCase& row : LinkCases()) {
    SCOPED_TRACE(row.What);
    const std::string target = LinkTarget(row, "GAMES.EDF");
    std::error_code e;
    fs::remove(target, e);
    Link(target, Games(), row.Owner);
    RunResult r = RunInProcess(bbs_);
    EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
    EXPECT_EQ(SectionNames(Report()), kAllAreas);
    EXPECT_EQ(fs::exists(target), row.Written);
    if (row.Written) {
      EXPECT_EQ(fs::file_size(target), 140u);
    }
    EXPECT_TRUE(IsLinkTo(Games(), target));
  }
}

// --- NODES.SL2 -------------------------------------------------------------------------------

// Read through another user's link out of the drives, never extended: the run stops at the
// write (on the fake clock, after the retries a busy file gets), the file and the previous
// list as they were.
TEST_F(HostWrites, NodeFileBehindAnotherUsersLinkIsNeverWritten) {
  SKIP_UNLESS_ROOT();
  bbs_.Installation.NodeRecords = 1;  // a record for node 1 is missing: the run would add it
  bbs_.Write();
  const std::string nodes = bbs_.Layout.NodesFile;
  const std::string target = outside_ + "/NODES.SL2";
  const ByteVector oneRecord = test::ReadWholeFile<ByteVector>(nodes);
  fs::rename(nodes, target);
  Link(target, nodes, kBbsUser);
  test::WriteWholeFile(bbs_.Report(), {'o', 'l', 'd'});

  RunResult r = RunInProcess(bbs_);
  EXPECT_EQ(r.ExitCode, 2) << Tail(r.Console);
  EXPECT_NE(r.Console.find("WRITE Error 5 on file "), std::string::npos) << Tail(r.Console);
  EXPECT_NE(r.Console.find("NODES.SL2\n"), std::string::npos) << Tail(r.Console);
  EXPECT_EQ(test::ReadWholeFile<ByteVector>(target), oneRecord);
  EXPECT_EQ(test::ReadWholeFile(bbs_.Report()), "old");

  // With every record there, nothing needs writing: the run lists as always.
  const ByteVector twoRecords(2 * oneRecord.size(), 7);
  test::WriteWholeFile(target, twoRecords);
  r = RunInProcess(bbs_);
  EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
  EXPECT_EQ(SectionNames(Report()), kAllAreas);
  EXPECT_EQ(test::ReadWholeFile<ByteVector>(target), twoRecords);
}

// --- Data and text files that are no regular files -------------------------------------------

// A device or a FIFO (with a writer that never writes) where bypass.dir or a tree file should
// be: treated as a file that cannot be opened, never read, never a hang. The built program.
TEST_F(HostWrites, DevicesAndFifosAreNoDataOrTextFiles) {
  const std::string bypass = bbs_.RunDir + "/bypass.dir";
  const std::string tree = bbs_.Layout.TreeFiles[1];  // GAMES.SL2
  const std::string zero = outside_ + "/zero";
  const std::string noDevice = MakeDeviceNode(zero, 5);
  struct Row {
    const char* What;
    std::string Path;
    bool Fifo;  // else a link to the zero device
    std::vector<std::string> Listed;
  } rows[] = {
      {"bypass.dir linked to a device", bypass, false, kAllAreas},
      {"bypass.dir a FIFO", bypass, true, kAllAreas},
      {"a tree file linked to a device", tree, false, {"TEXTS", "UTILS"}},
      {"a tree file that is a FIFO", tree, true, {"TEXTS", "UTILS"}},
  };
  const ByteVector treeBytes = test::ReadWholeFile<ByteVector>(tree);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    if (!row.Fifo && !noDevice.empty()) {
      std::printf("[ skipped  ] %s\n", noDevice.c_str());
      continue;
    }
    std::error_code e;
    fs::remove(row.Path, e);
    int writer = -1;
    if (row.Fifo) {
      ASSERT_EQ(mkfifo(row.Path.c_str(), 0666), 0);
      writer = open(row.Path.c_str(), O_RDWR | O_CLOEXEC);  // a FIFO open for writing
      ASSERT_GE(writer, 0);
    } else {
      ASSERT_EQ(symlink(zero.c_str(), row.Path.c_str()), 0);
    }
    ChildResult f = RunBuiltWithin(bbs_, 60);
    if (writer >= 0) close(writer);
    EXPECT_EQ(f.Signal, 0) << "the run hung";
    EXPECT_EQ(f.ExitCode, 0) << Tail(f.Output);
    EXPECT_EQ(SectionNames(Report()), row.Listed);
    if (row.Path == bypass) {
      EXPECT_NE(f.Output.find("Bypass.dir not found - All directories will be processed.\n"),
                std::string::npos)
          << Tail(f.Output);
    }
    fs::remove(row.Path, e);
    if (row.Path == tree) test::WriteWholeFile(tree, treeBytes);
  }
  if (noDevice.empty()) {
    EXPECT_TRUE(IsCharacterDevice(zero));
  }
}

// --- A description file a node makes meanwhile ----------------------------------------------

// A node makes GAMES.EDF while the run makes it: when the run makes its own (unnamed) one, or
// just before the run gives that one the name.
class NodeMakesTheFile : public ForwardingFileService {
 public:
  enum Moment { kAtCreate, kAtPublish };
  NodeMakesTheFile(Moment moment, std::string path, ByteVector bytes)
      : ForwardingFileService(PosixFiles()),
        moment_(moment),
        path_(std::move(path)),
        bytes_(std::move(bytes)) {}
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    if (moment_ == kAtCreate) MakeOnce(name.Text);
    return inner_.CreateUnnamed(f, name, naming);
  }
  DosCode Publish(DosFile& f, DosName target) override {
    if (moment_ == kAtPublish) MakeOnce(target.Text);
    return inner_.Publish(f, target);
  }
  bool Made = false;

 private:
  void MakeOnce(std::string_view name) {
    if (Made || name.find("GAMES.EDF") == std::string_view::npos) return;
    test::WriteWholeFile(path_, bytes_);
    Made = true;
  }
  Moment moment_;
  std::string path_;
  ByteVector bytes_;
};

// What a node writes: the header of a description file and one description of its own.
ByteVector NodesDescriptionFile() {
  ByteVector b(140 + 256, 0);
  b[0] = 10;   // HeaderMark
  b[3] = 1;    // RecordSize 256
  b[4] = 140;  // DataOffset
  std::fill(b.begin() + 140, b.end(), 'N');
  return b;
}

TEST_F(HostWrites, DescriptionFileANodeMakesMeanwhileIsKept) {
  for (auto moment : {NodeMakesTheFile::kAtCreate, NodeMakesTheFile::kAtPublish}) {
    SCOPED_TRACE(moment == NodeMakesTheFile::kAtCreate ? "at create" : "at publish");
    std::error_code e;
    fs::remove(Games(), e);
    NodeMakesTheFile node(moment, Games(), NodesDescriptionFile());
    RunResult r = RunInProcess(bbs_, &node);
    EXPECT_TRUE(node.Made);
    EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
    EXPECT_EQ(SectionNames(Report()), kAllAreas);
    EXPECT_EQ(test::ReadWholeFile<ByteVector>(Games()), NodesDescriptionFile());
    EXPECT_EQ(EntriesUnder(fs::path(Games()).parent_path().string()).size(), 2u);
  }
}

// --- Owners ----------------------------------------------------------------------------------

struct Owner {
  uid_t User;
  gid_t Group;
  mode_t Mode;
};

Owner OwnerOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return Owner{st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A run from root's crontab leaves the BBS's files the BBS's: the list and the cache it
// replaces keep owner, group and mode, and a new description file takes its tree file's owner
// and group.
TEST_F(HostWrites, ReplacedAndNewFilesStayTheBbsUsers) {
  SKIP_UNLESS_ROOT();
  const std::string cache = bbs_.Layout.FileDirCache;
  test::WriteWholeFile(cache, ByteVector(16, 'x'));  // one entry for three areas: stale
  test::WriteWholeFile(bbs_.Report(), {'o', 'l', 'd'});
  const std::string tree = bbs_.Layout.TreeFiles[1];
  struct {
    std::string Path;
    mode_t Mode;
  } mine[] = {{bbs_.Report(), 0640}, {cache, 0604}, {tree, 0664}};
  for (const auto& f : mine) {
    ASSERT_EQ(chown(f.Path.c_str(), kBbsUser, kBbsGroup), 0);
    ASSERT_EQ(chmod(f.Path.c_str(), f.Mode), 0);
  }
  ChildResult run = RunRostram(bbs_);
  ASSERT_EQ(run.ExitCode, 0) << Tail(run.Output);
  EXPECT_EQ(SectionNames(Report()), kAllAreas);
  EXPECT_EQ(test::ReadIndexCache(cache).size(), 3u);
  for (const auto& f : mine) {
    SCOPED_TRACE(f.Path);
    Owner now = OwnerOf(f.Path);
    EXPECT_EQ(now.User, kBbsUser);
    EXPECT_EQ(now.Group, kBbsGroup);
    EXPECT_EQ(now.Mode, f.Mode);
  }
  Owner made = OwnerOf(Games());
  EXPECT_EQ(made.User, kBbsUser);
  EXPECT_EQ(made.Group, kBbsGroup);
}

// --- No /proc --------------------------------------------------------------------------------

// The built program in a mount namespace of its own where /proc is an empty tmpfs, as in a
// chroot or a small container, run as `user`. The namespace is made private before anything is
// mounted, so nothing reaches the system's own mounts.
ChildResult RunWithoutProc(const Bbs& bbs, uid_t user, gid_t group) {
  ChildSetup setup = RunSetup();
  setup.InChild = [user, group] {
    if (unshare(CLONE_NEWNS) != 0) _exit(120);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(121);
    if (mount("no-proc", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k") != 0)
      _exit(122);
    if (access("/proc/self/fd", F_OK) == 0) _exit(123);
    if (user != geteuid() &&
        (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)) {
      _exit(124);
    }
    return true;
  };
  return RunRostram(bbs, setup);
}

// Why no mount namespace can be had here, or "".
std::string NoMountNamespace() {
  const int code = ForkedExit([] {
    if (unshare(CLONE_NEWNS) != 0) return 1;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
    if (mount("no-proc", "/proc", "tmpfs", 0, "size=16k") != 0) return 3;
    return 0;
  });
  if (code < 0) return "cannot start a probe";
  if (code == 0) return "";
  return "no private mount namespace to hide /proc in (step " + std::to_string(code) + " failed)";
}

// Every name under root that a publish or a swap file could leave behind.
std::vector<std::string> Leftovers(const std::string& root) {
  std::vector<std::string> found;
  for (const std::string& e : EntriesUnder(root)) {
    // A directory's entry ends in a slash: its name is the last part before it.
    const std::string name =
        fs::path(e.back() == '/' ? e.substr(0, e.size() - 1) : e).filename().string();
    if (name.find(".tmp") != std::string::npos || name.find("TEMPF") != std::string::npos)
      found.push_back(e);
  }
  return found;
}

// Publishing needs no /proc: as root, and as a user without the right to link a descriptor.
TEST_F(HostWrites, ListCacheAndDescriptionFileAreMadeWithoutProc) {
  SKIP_UNLESS_ROOT();
  if (std::string why = NoMountNamespace(); !why.empty()) GTEST_SKIP() << why;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need /proc themselves";
#endif
  const ByteVector previous = {'o', 'l', 'd'};
  for (bool asRoot : {true, false}) {
    SCOPED_TRACE(asRoot ? "as root" : "as the BBS user");
    test::WriteWholeFile(bbs_.Report(), previous);  // replaced
    std::error_code e;
    fs::remove(bbs_.Layout.FileDirCache, e);  // made new
    fs::remove(Games(), e);
    if (!asRoot) {
      for (const auto& entry : fs::recursive_directory_iterator(bbs_.Root.Path())) {
        ASSERT_EQ(lchown(entry.path().c_str(), kBbsUser, kBbsGroup), 0);
      }
      ASSERT_EQ(lchown(bbs_.Root.Path().c_str(), kBbsUser, kBbsGroup), 0);
    }
    ChildResult run = asRoot ? RunWithoutProc(bbs_, geteuid(), getegid())
                             : RunWithoutProc(bbs_, kBbsUser, kBbsGroup);
    EXPECT_EQ(run.ExitCode, 0) << Tail(run.Output);
    EXPECT_EQ(run.Output.find("Runtime error"), std::string::npos) << Tail(run.Output);
    EXPECT_EQ(SectionNames(Report()), kAllAreas);
    EXPECT_EQ(test::ReadIndexCache(bbs_.Layout.FileDirCache).size(), 3u);
    EXPECT_EQ(fs::file_size(Games()), 140u);
    EXPECT_EQ(Leftovers(bbs_.Root.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace rostram::test
