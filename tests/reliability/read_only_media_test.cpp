// Read-only media: a directory whose tree file may not be written (a file without write bits, a
// read-only mount, as a CD-ROM is) is read alone and listed as any other, its lines byte for
// byte those of the same files writable, and nothing is written to the tree file or beside it:
// a missing description file stays missing. rostram-check says the same area is listed. The
// built programs, as the sysop (who meets the missing write bits) and as root (who meets only
// the mount: a read-only bind mount in a mount namespace of the child's own, gone with it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "check/check_support.h"

namespace rostram::test {
namespace {

const std::string kGamesDir = "C:\\FILES\\GAMES\\";
const std::string kGamesTree = kGamesDir + "GAMES.SL2";
const std::string kGamesDesc = kGamesDir + "GAMES.EDF";

// The three directories, GAMES without its description file.
void Prepare(Bbs& bbs) {
  StandardInstallation(bbs);
  bbs.Installation.Directories[1].WriteDesc = false;
  bbs.Write();
}

// In the child, before exec: a private mount namespace of its own, where `dir` is bound onto
// itself read-only.
bool MountReadOnly(const char* dir) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dir, dir, nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Why no read-only mount of `dir` can be had here, or "": a child makes one and must then meet
// EROFS where it makes a file.
std::string NoReadOnlyMount(const std::string& dir) {
  const std::string probe = dir + "/probe";
  const int code = ForkedExit([&] {
    if (!MountReadOnly(dir.c_str())) return 1;
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd < 0 && errno == EROFS ? 0 : 2;
  });
  if (code < 0) return "cannot start a probe";
  if (code == 0) return "";
  return code == 1 ? "no private mount namespace with a read-only bind mount here"
                   : "a read-only bind mount here still takes new files";
}

struct Status {
  ByteVector Bytes;
  timespec Modified{};
  timespec Changed{};
};

Status StatusOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return Status{test::ReadWholeFile<ByteVector>(path), st.st_mtim, st.st_ctim};
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The list without its one line that holds the day of the run: two runs a moment apart may
// fall on either side of midnight.
std::string WithoutItsDay(const std::string& list) {
  std::string out;
  for (const std::string& line : SplitLines(list)) {
    if (line.find(" as of ") == std::string::npos) out += line + "\r\n";
  }
  return out;
}

// How a row makes GAMES's directory read-only, and how its programs are started; a reason to
// skip where it cannot be had.
struct Medium {
  const char* What;
  std::string (*MakeReadOnly)(Bbs&, ChildSetup&);
};

std::string WithoutWriteBits(Bbs& bbs, ChildSetup& setup) {
  setup = AsSysop(bbs);  // root writes a file whatever its bits say
  if (chmod(bbs.Host(kGamesTree).c_str(), 0444) != 0) return "cannot take the write bits away";
  return "";
}

std::string OnAReadOnlyMount(Bbs& bbs, ChildSetup& setup) {
  if (geteuid() != 0) return "only root can mount";
  const std::string dir = bbs.Host(kGamesDir);
  if (std::string why = NoReadOnlyMount(dir); !why.empty()) return why;
  setup = RunSetup();
  setup.InChild = [dir] { return MountReadOnly(dir.c_str()); };
  return "";
}

const Medium kMedia[] = {
    {"a tree file without write bits, as the sysop", WithoutWriteBits},
    {"a read-only mount, as root", OnAReadOnlyMount},
};

TEST(ReadOnlyMedia, AreListedAsTheyStandAndNeverWritten) {
  const std::vector<std::string> all = {"GAMES", "TEXTS", "UTILS"};
  for (const Medium& medium : kMedia) {
    SCOPED_TRACE(medium.What);
    Bbs writable;
    Prepare(writable);
    ASSERT_EQ(RunRostram(writable).ExitCode, 0);
    const std::string expected = test::ReadWholeFile(writable.Report());

    Bbs bbs;
    Prepare(bbs);
    ChildSetup setup;
    if (std::string why = medium.MakeReadOnly(bbs, setup); !why.empty()) {
      std::printf("[ skipped  ] %s: %s\n", medium.What, why.c_str());
      continue;
    }
    const std::string tree = bbs.Host(kGamesTree);
    const Status before = StatusOf(tree);

    ChildResult run = RunRostram(bbs, setup);
    EXPECT_EQ(run.ExitCode, 0) << Tail(run.Output);
    EXPECT_EQ(run.Output.find("left out"), std::string::npos) << Tail(run.Output);
    const std::string list = test::ReadWholeFile(bbs.Report());
    EXPECT_EQ(SectionNames(list), all);
    EXPECT_EQ(WithoutItsDay(list), WithoutItsDay(expected));
    const Status after = StatusOf(tree);
    EXPECT_EQ(after.Bytes, before.Bytes);
    EXPECT_TRUE(SameTime(after.Modified, before.Modified));
    EXPECT_TRUE(SameTime(after.Changed, before.Changed));
    EXPECT_FALSE(test::FileExists(bbs.Host(kGamesDesc)));

    const CheckResult check = RunChecker(bbs, setup);
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const std::string at = " (" + bbs.Host(kGamesDir) + ")";
    EXPECT_TRUE(HasLine(check, "area GAMES: " + kGamesDir + at + ": listed, 12 files"))
        << check.Output;
    EXPECT_TRUE(HasLine(check, "area GAMES: its description file " + kGamesDesc + " (" +
                                   bbs.Host(kGamesDesc) +
                                   ") is missing, and a run leaves it so: its tree file may "
                                   "only be read"))
        << check.Output;
    EXPECT_EQ(ListedAreas(check), SectionNames(list));
  }
}

}  // namespace
}  // namespace rostram::test
