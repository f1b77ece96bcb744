// Where a write may go: real links (owned by another user through lchown), real directories,
// a device node made here, a FIFO. Drive C: and the current directory are the places anyone's
// links may lead to; "outside" is neither.
#include "platform/paths/write_targets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// An owner that differs from kMe, which is 0 whenever the tests below are not skipped. lchown
// takes a bare number, so no such account has to exist.
constexpr uid_t kOtherUser = 4242;

// Returns a value so that it can initialise a member, which fixes when it runs among the other
// members of the fixture.
bool LayOut(const test::TempDir& dir) {
  dir.MakeDirectory("c/sub");
  dir.MakeDirectory("run/sub");
  dir.MakeDirectory("outside/deeper");
  dir.Write("c/sub/file", "x");
  dir.Write("outside/file", "x");
  return true;
}

class WriteTargetTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "links of another user need root here";
  }

  std::string At(const std::string& name) const { return dir_.File(name); }

  // A link at `name` to `target` (as written), belonging to `owner`.
  void Link(const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), At(name).c_str()), 0) << name;
    // lchown changes the link itself; chown would follow it and hand over the target, or fail on a
    // dangling link. Group -1 leaves the group alone. A failed ASSERT leaves this helper, not the
    // test that called it.
    ASSERT_EQ(lchown(At(name).c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
  }

  test::TempDir dir_;
  // Members are initialised in the order of their declaration: after dir_, because it writes
  // there, and before cd_, because run must exist before it can be entered.
  bool laidOut_ = LayOut(dir_);
  test::ScopedEnv drive_{"ROSTRAM_DRIVE_C", dir_.File("c").c_str()};
  test::ScopedChdir cd_{dir_.File("run")};
};

struct Case {
  const char* What;
  // Null where the layout alone is enough. The fixture's members are public so that these
  // functions can reach them.
  std::function<void(WriteTargetTest&)> Arrange;
  std::string Path;  // under the test's directory
  LastLink Last;
  DosCode Found;     // FindWriteTarget
  DosCode Writable;  // WritableHere, when found
};

const uid_t kMe = geteuid();

// clang-format off
const Case kCases[] = {
  {"a file in a drive", nullptr, "c/sub/file", LastLink::kFollow, kDosOk, kDosOk},
  {"a new file in a drive", nullptr, "c/sub/new", LastLink::kFollow, kDosOk, kDosOk},
  {"a new file out of the drives, named without a link", nullptr, "outside/new",
   LastLink::kFollow, kDosOk, kDosOk},
  {"a directory", nullptr, "c/sub", LastLink::kFollow, kDosOk, kAccessDenied},
  {"a missing directory on the way", nullptr, "c/none/file", LastLink::kFollow, kPathNotFound,
   kDosOk},
  {"a file on the way", nullptr, "c/sub/file/x", LastLink::kFollow, kPathNotFound, kDosOk},
  {"another user's link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside/file"), "c/list", kOtherUser); },
   "c/list", LastLink::kFollow, kDosOk, kAccessDenied},
  {"the program's own link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside/file"), "c/list", kMe); },
   "c/list", LastLink::kFollow, kDosOk, kDosOk},
  {"another user's link within the drive",
   [](WriteTargetTest& t) { t.Link("sub/file", "c/list", kOtherUser); },
   "c/list", LastLink::kFollow, kDosOk, kDosOk},
  {"another user's link within the current directory",
   [](WriteTargetTest& t) { t.Link("sub/new", "run/list", kOtherUser); },
   "run/list", LastLink::kFollow, kDosOk, kDosOk},
  {"another user's relative link that climbs out of the drive",
   [](WriteTargetTest& t) { t.Link("../outside/file", "c/list", kOtherUser); },
   "c/list", LastLink::kFollow, kDosOk, kAccessDenied},
  {"another user's directory link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside"), "c/out", kOtherUser); },
   "c/out/file", LastLink::kFollow, kDosOk, kAccessDenied},
  {"another user's link in a chain of the program's links",
   [](WriteTargetTest& t) {
     // a leads to b, and b leads outside. One foreign link in the chain is enough for a refusal,
     // although the first link is the program's own.
     t.Link("b", "c/a", kMe);
     t.Link(t.At("outside/file"), "c/b", kOtherUser);
   },
   "c/a", LastLink::kFollow, kDosOk, kAccessDenied},
  {"another user's link to the program's link out of the drives",
   [](WriteTargetTest& t) {
     // The reverse order: the foreign link leads out first, then the program's own ../file, taken
     // from outside/deeper, ends at outside/file. An own link as the last step does not make up
     // for the foreign one.
     t.Link(t.At("outside/deeper/link"), "c/a", kOtherUser);
     t.Link("../file", "outside/deeper/link", kMe);
   },
   "c/a", LastLink::kFollow, kDosOk, kAccessDenied},
  {"a climb back into the drive after another user's link",
   [](WriteTargetTest& t) { t.Link(t.At("outside"), "c/out", kOtherUser); },
   "c/out/../c/sub/file", LastLink::kFollow, kDosOk, kDosOk},
  {"another user's dangling link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside/GAMES.EDF"), "c/GAMES.EDF", kOtherUser); },
   "c/GAMES.EDF", LastLink::kFollow, kDosOk, kAccessDenied},
  {"the program's own dangling link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside/GAMES.EDF"), "c/GAMES.EDF", kMe); },
   "c/GAMES.EDF", LastLink::kFollow, kDosOk, kDosOk},
  {"a dangling link into a missing directory",
   [](WriteTargetTest& t) { t.Link("none/GAMES.EDF", "c/GAMES.EDF", kMe); },
   "c/GAMES.EDF", LastLink::kFollow, kPathNotFound, kDosOk},
  {"a loop of links",
   [](WriteTargetTest& t) {
     // a leads to b and b back to a, so no entry is ever reached. The search itself must end, with
     // code 151, and WritableHere is not asked.
     t.Link("b", "c/a", kMe);
     t.Link("a", "c/b", kMe);
   },
   "c/a", LastLink::kFollow, 151, kDosOk},
  {"a FIFO", [](WriteTargetTest& t) { ASSERT_EQ(mkfifo(t.At("c/fifo").c_str(), 0666), 0); },
   "c/fifo", LastLink::kFollow, kDosOk, kAccessDenied},
  {"a cache that is another user's link out of the drives: the link itself",
   [](WriteTargetTest& t) { t.Link(t.At("outside/file"), "c/FILEDIR.SQX", kOtherUser); },
   "c/FILEDIR.SQX", LastLink::kKeep, kDosOk, kDosOk},
  {"a cache that is a directory",
   [](WriteTargetTest& t) { t.dir_.MakeDirectory("c/FILEDIR.SQX"); },
   "c/FILEDIR.SQX", LastLink::kKeep, kDosOk, kAccessDenied},
  {"a cache under another user's directory link out of the drives",
   [](WriteTargetTest& t) { t.Link(t.At("outside"), "c/out", kOtherUser); },
   "c/out/FILEDIR.SQX", LastLink::kKeep, kDosOk, kAccessDenied},
};
// clang-format on

TEST_F(WriteTargetTest, WhereAWriteMayGo) {
  // The rows share one fixture and directory, so each has to start from the bare layout. A failed
  // ASSERT on FindWriteTarget ends the loop and leaves the later rows unrun.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    std::error_code e;  // what the case before made goes
    // A name that a new Arrange makes must be listed here, or it stays for later rows and a second
    // symlink of that name fails. remove takes the link, not its target, and with an error code it
    // does not throw when the system refuses.
    for (const char* name : {"c/list", "c/a", "c/b", "c/out", "c/GAMES.EDF", "c/fifo",
                             "c/FILEDIR.SQX", "run/list", "outside/deeper/link"}) {
      std::filesystem::remove(At(name), e);
    }
    if (c.Arrange) c.Arrange(*this);
    WriteTarget target;
    // A run/ path goes in relative, to be looked up from the current directory: run/list becomes
    // list. Other paths are made absolute.
    const std::string path = c.Path.rfind("run/", 0) == 0 ? c.Path.substr(4) : At(c.Path);
    ASSERT_EQ(FindWriteTarget(path, c.Last, target), c.Found);
    if (c.Found != kDosOk) continue;
    EXPECT_EQ(WritableHere(target, c.Last), c.Writable);
  }
}

// The entry found is the one a link leads to, in the directory that holds it; with kKeep a
// final link is the entry.
TEST_F(WriteTargetTest, TheEntryIsWhereTheLinksLead) {
  Link("sub/file", "c/list", kOtherUser);
  WriteTarget target;
  ASSERT_EQ(FindWriteTarget(At("c/list"), LastLink::kFollow, target), kDosOk);
  EXPECT_EQ(target.Entry(), "file");
  EXPECT_TRUE(target.Exists());
  EXPECT_TRUE(S_ISREG(target.Status().st_mode));
  struct stat sub, found;
  ASSERT_EQ(stat(At("c/sub").c_str(), &sub), 0);
  ASSERT_EQ(fstat(target.Directory(), &found), 0);
  // The inode shows that the open directory is c/sub, where the link leads, and not c, where the
  // link lies.
  EXPECT_EQ(found.st_ino, sub.st_ino);
  EXPECT_EQ(target.DirectoryPath(), At("c/sub"));
  // Set although the target is inside the drive: it tells that a foreign link was followed, not
  // that the write is refused.
  EXPECT_TRUE(target.ThroughForeignLink());

  WriteTarget kept;
  ASSERT_EQ(FindWriteTarget(At("c/list"), LastLink::kKeep, kept), kDosOk);
  EXPECT_EQ(kept.Entry(), "list");
  EXPECT_TRUE(S_ISLNK(kept.Status().st_mode));
  // The final link was kept rather than followed, so its owner does not count.
  EXPECT_FALSE(kept.ThroughForeignLink());
}

// Made here, never the system's own: a device is never written, even through the program's own
// link.
TEST_F(WriteTargetTest, ADeviceIsNeverWritten) {
  const std::string device = At("outside/null");
  // Character device 1, 3 is the null device on Linux, so the trial read below returns 0 at once.
  // Even root may be refused here, for instance in a container.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
  }
  int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "device nodes do not work here (a nodev mount?)";
  char byte;
  ASSERT_GE(read(fd, &byte, 1), 0);
  close(fd);
  // The program's own link may lead outside to a plain file, as kCases shows, so the refusal here
  // must come from the kind of the target.
  Link(device, "c/list", kMe);
  WriteTarget target;
  ASSERT_EQ(FindWriteTarget(At("c/list"), LastLink::kFollow, target), kDosOk);
  EXPECT_EQ(WritableHere(target, LastLink::kFollow), kAccessDenied);
}

}  // namespace
}  // namespace rostram::test
