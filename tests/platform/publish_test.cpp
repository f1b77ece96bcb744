// Unnamed files and their publication: a reader sees the old file or the whole new one, and a
// failure leaves the old file and no temporary name behind. Run once with O_TMPFILE and once
// with the named fallback used where a file system refuses it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "bbswriter/bbs_writer.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/refused_calls.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"

namespace rostram::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Why the syncs of a child cannot be watched here, or "".
std::string NoWatchOfSyncs() {
  if (!fs::exists("/proc/self/fd")) return "no /proc to see a child's descriptors in";
  return NoTracing();
}

// Whether the object behind the stopped child's descriptor is the directory `dir`.
bool IsThatDirectory(pid_t pid, std::uint64_t fd, const struct stat& dir) {
  struct stat st;
  const std::string entry = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  return stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dir.st_dev &&
         st.st_ino == dir.st_ino;
}

struct SyncsSeen {
  bool Published = false;        // `publish` answered true, in the child
  bool DirectorySynced = false;  // `dir` synced while `entry` held the new bytes
};

// Runs `publish` in a child followed from call to call, and looks at every sync it makes of
// `dir`: a rename or link reaches the disk only with its directory, so the name given to the
// new file (`entry` holding `bytes`) must be synced after it was given.
SyncsSeen WatchDirectorySyncs(const std::string& dir, const std::string& entry,
                              const std::string& bytes, const std::function<bool()>& publish) {
  SyncsSeen seen;
  struct stat directory;
  if (stat(dir.c_str(), &directory) != 0) return seen;
  Child child = ForkTraced([&publish] { return publish() ? 0 : 1; });
  const std::string path = dir + "/" + entry;
  FollowCalls(child, [&](const CallEntry& call) {
    const bool sync = call.Number == SYS_fsync || call.Number == SYS_fdatasync;
    if (sync && IsThatDirectory(call.Pid, call.Args[0], directory) && fs::exists(path) &&
        test::ReadWholeFile(path) == bytes) {
      seen.DirectorySynced = true;
    }
    return true;
  });
  seen.Published = FinishChild(child).ExitCode == 0;
  return seen;
}

class PublishTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetFileService(nullptr);
    UseNamedTemporaryFiles(GetParam());
  }
  void TearDown() override { UseNamedTemporaryFiles(false); }

  DosCode MakeUnnamed(DosFile& f, std::string_view name, std::string_view text,
                      Naming how = Naming::kReplacesTarget) {
    if (DosCode c = Files().CreateUnnamed(f, dir_.File(name), how); c != kDosOk) return c;
    std::size_t n = 0;
    return Files().Write(f, text.data(), text.size(), n);
  }

  test::TempDir dir_;
};

TEST_P(PublishTest, PublishedFileReplacesTheOldOneWhole) {
  dir_.Write("filelist.txt", "old list");
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "new list"), kDosOk);
  EXPECT_EQ(f.Name, dir_.File("filelist.txt"));
  EXPECT_EQ(dir_.Read("filelist.txt"), "old list");  // nothing seen while it is written
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  EXPECT_EQ(Files().Close(f), kDosOk);
  EXPECT_EQ(dir_.Read("filelist.txt"), "new list");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"filelist.txt"});
}

TEST_P(PublishTest, PublishingTwiceLeavesOneName) {
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "FILEDIR.SQX", "index", Naming::kReplacesEntry), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("FILEDIR.SQX")), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("FILEDIR.SQX")), kDosOk);
  Files().Close(f);
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"FILEDIR.SQX"});
}

TEST_P(PublishTest, PublishCreatesAMissingTarget) {
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "FILEDIR.SQX", "index", Naming::kReplacesEntry), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("FILEDIR.SQX")), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("FILEDIR.SQX"), "index");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"FILEDIR.SQX"});
}

TEST_P(PublishTest, UnpublishedFileLeavesNothingBehind) {
  dir_.Write("filelist.txt", "old list");
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "half a list"), kDosOk);
  EXPECT_EQ(Files().Close(f), kDosOk);
  EXPECT_EQ(dir_.Read("filelist.txt"), "old list");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"filelist.txt"});
}

TEST_P(PublishTest, ThroughASymbolicLinkTheFileItPointsToIsReplaced) {
  dir_.Write("lists/real.txt", "old list");
  ASSERT_EQ(symlink("lists/real.txt", dir_.File("filelist.txt").c_str()), 0);
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "new list"), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  Files().Close(f);
  EXPECT_TRUE(fs::is_symlink(dir_.File("filelist.txt")));
  EXPECT_EQ(dir_.Read("lists/real.txt"), "new list");
  EXPECT_EQ(Entries(dir_.File("lists")), std::set<std::string>{"real.txt"});
  EXPECT_EQ(Entries(dir_.Path()), (std::set<std::string>{"filelist.txt", "lists"}));
}

// A directory that takes the name while the file is written.
TEST_P(PublishTest, FailedPublishKeepsTheOldTargetAndNoTemporary) {
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "new list"), kDosOk);
  dir_.Write("filelist.txt/inside", "a directory in the way");
  EXPECT_NE(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("filelist.txt/inside"), "a directory in the way");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"filelist.txt"});
}

TEST_P(PublishTest, ReplacedFileKeepsItsPermissions) {
  dir_.Write("filelist.txt", "old list");
  ASSERT_EQ(chmod(dir_.File("filelist.txt").c_str(), 0640), 0);
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "new list"), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  Files().Close(f);
  struct stat st;
  ASSERT_EQ(stat(dir_.File("filelist.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(PublishTest, UnnamedFileInAMissingDirectoryIsPathNotFound) {
  DosFile f;
  EXPECT_EQ(Files().CreateUnnamed(f, dir_.File("NODIR/filelist.txt"), Naming::kReplacesTarget),
            kPathNotFound);
  EXPECT_FALSE(IsOpen(f));
}

TEST_P(PublishTest, UnnamedFileReadsBackWhatWasWritten) {
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "TEMPF.$$$", "swap page", Naming::kScratch), kDosOk);
  ASSERT_EQ(Files().Seek(f, 5), kDosOk);
  char b[4] = {};
  std::size_t got = 0;
  ASSERT_EQ(Files().Read(f, b, 4, got), kDosOk);
  EXPECT_EQ(std::string(b, 4), "page");
  Files().Close(f);
  EXPECT_TRUE(Entries(dir_.Path()).empty());
}

TEST_P(PublishTest, ACacheThatIsALinkIsReplacedItself) {
  dir_.Write("elsewhere/index", "someone's file");
  ASSERT_EQ(symlink("elsewhere/index", dir_.File("FILEDIR.SQX").c_str()), 0);
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "FILEDIR.SQX", "index", Naming::kReplacesEntry), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("FILEDIR.SQX")), kDosOk);
  Files().Close(f);
  EXPECT_FALSE(fs::is_symlink(dir_.File("FILEDIR.SQX")));
  EXPECT_EQ(dir_.Read("FILEDIR.SQX"), "index");
  EXPECT_EQ(dir_.Read("elsewhere/index"), "someone's file");
  EXPECT_EQ(Entries(dir_.Path()), (std::set<std::string>{"FILEDIR.SQX", "elsewhere"}));
}

// As root: owner and group go with the name, so the BBS user can still write its own list.
TEST_P(PublishTest, ReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root here";
  dir_.Write("filelist.txt", "old list");
  ASSERT_EQ(chown(dir_.File("filelist.txt").c_str(), 4242, 4243), 0);
  DosFile f;
  ASSERT_EQ(MakeUnnamed(f, "filelist.txt", "new list"), kDosOk);
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  Files().Close(f);
  struct stat st;
  ASSERT_EQ(stat(dir_.File("filelist.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4243u);
}

// The bytes are on disk before the file has its name: a publish syncs what was written since the
// last commit, and a commit after the last write spares it that sync. Asked of a child in which
// every fdatasync fails as on a failing disk, so a sync made shows as a failed publish.
TEST_P(PublishTest, SyncsWhatWasWrittenSinceTheLastCommit) {
  struct Case {
    const char* Name;
    bool Commit;      // a commit after the first write
    bool WriteAgain;  // a write after that commit
    bool Syncs;       // so the publish must sync, and fails here
  };
  const Case cases[] = {
      {"never committed", false, false, true},
      {"committed after its last write", true, false, false},
      {"written again after its commit", true, true, true},
  };
  for (const Case& c : cases) {
    dir_.Write("filelist.txt", "old list");
    const int status = ForkedStatus([&]() -> int {
      if (!RefuseSystemCall(__NR_fdatasync, EIO)) return 100;
      DosFile f;
      if (MakeUnnamed(f, "filelist.txt", "new list") != kDosOk) return 101;
      if (c.Commit && Files().Commit(f) != kDosOk) return 102;
      std::size_t n = 0;
      if (c.WriteAgain && Files().Write(f, " and more", 9, n) != kDosOk) return 103;
      const bool published = Files().Publish(f, dir_.File("filelist.txt")) == kDosOk;
      Files().Close(f);
      return published ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "no child could be made";
    ASSERT_TRUE(WIFEXITED(status)) << c.Name;
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no seccomp filters on this host";
    ASSERT_LE(WEXITSTATUS(status), 1) << c.Name;
    EXPECT_EQ(WEXITSTATUS(status) == 1, c.Syncs) << c.Name;
    const std::string expected = c.Syncs ? "old list" : "new list";
    EXPECT_EQ(dir_.Read("filelist.txt"), expected) << c.Name;
    EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"filelist.txt"}) << c.Name;
  }
}

// The name a publish gives reaches the disk with a sync of its directory after the name was
// given: a list, a cache made new and a cache replaced.
TEST_P(PublishTest, SyncsTheDirectoryAfterTheNameIsGiven) {
  if (std::string why = NoWatchOfSyncs(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* Entry;
    Naming How;
    bool Replaces;  // an old file stands under the name
  };
  const Case cases[] = {{"filelist.txt", Naming::kReplacesTarget, true},
                        {"FILEDIR.SQX", Naming::kReplacesEntry, false},
                        {"SUBBOARD.SQX", Naming::kReplacesEntry, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Entry);
    if (c.Replaces) dir_.Write(c.Entry, "old");
    const SyncsSeen seen = WatchDirectorySyncs(dir_.Path(), c.Entry, "new", [&] {
      DosFile f;
      const bool published = MakeUnnamed(f, c.Entry, "new", c.How) == kDosOk &&
                             Files().Publish(f, dir_.File(c.Entry)) == kDosOk;
      return Files().Close(f) == kDosOk && published;
    });
    EXPECT_TRUE(seen.Published);
    EXPECT_TRUE(seen.DirectorySynced) << "no sync of the directory after the name was given";
    EXPECT_EQ(dir_.Read(c.Entry), "new");
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, PublishTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

}  // namespace
}  // namespace rostram::test

namespace rostram::test {
namespace {

// A new record file takes its name only while no file has it, on every way a file system may
// offer: a link of the unnamed file, renameat2 without replacing, link() of a hidden name, or
// a file made in place with O_EXCL.
class FreshNameTest : public ::testing::TestWithParam<HostFallback> {
 protected:
  void SetUp() override {
    SetFileService(nullptr);
    UseHostFallback(GetParam());
  }
  void TearDown() override { UseHostFallback(HostFallback::kNone); }

  DosCode MakeFresh(DosFile& f, std::string_view text) {
    if (DosCode c = Files().CreateUnnamed(f, dir_.File("GAMES.EDF"), Naming::kFreshName)) return c;
    std::size_t n = 0;
    return Files().Write(f, text.data(), text.size(), n);
  }

  test::TempDir dir_;
};

TEST_P(FreshNameTest, TakesAFreeName) {
  DosFile f;
  ASSERT_EQ(MakeFresh(f, "header"), kDosOk);
  EXPECT_FALSE(dir_.Exists("GAMES.EDF"));
  ASSERT_EQ(Files().Publish(f, dir_.File("GAMES.EDF")), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, " and more", 9, n), kDosOk);  // the handle is the named file's
  Files().Close(f);
  EXPECT_EQ(dir_.Read("GAMES.EDF"), "header and more");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"GAMES.EDF"});
}

TEST_P(FreshNameTest, NeverReplacesAFileMadeMeanwhile) {
  DosFile f;
  ASSERT_EQ(MakeFresh(f, "ours"), kDosOk);
  dir_.Write("GAMES.EDF", "the node's");
  EXPECT_EQ(Files().Publish(f, dir_.File("GAMES.EDF")), kFileExists);
  EXPECT_TRUE(IsOpen(f));
  Files().Close(f);
  EXPECT_EQ(dir_.Read("GAMES.EDF"), "the node's");
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"GAMES.EDF"});
}

TEST_P(FreshNameTest, AFileThereAlreadyIsFileExistsAtOnce) {
  dir_.Write("GAMES.EDF", "the node's");
  DosFile f;
  EXPECT_EQ(MakeFresh(f, "ours"), kFileExists);
  EXPECT_FALSE(IsOpen(f));
  EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"GAMES.EDF"});
}

// A new record file's name reaches the disk with its directory, on every way to the name.
TEST_P(FreshNameTest, SyncsTheDirectoryAfterTheNameIsTaken) {
  if (std::string why = NoWatchOfSyncs(); !why.empty()) GTEST_SKIP() << why;
  const SyncsSeen seen = WatchDirectorySyncs(dir_.Path(), "GAMES.EDF", "header", [&] {
    DosFile f;
    const bool published =
        MakeFresh(f, "header") == kDosOk && Files().Publish(f, dir_.File("GAMES.EDF")) == kDosOk;
    return Files().Close(f) == kDosOk && published;
  });
  EXPECT_TRUE(seen.Published);
  EXPECT_TRUE(seen.DirectorySynced) << "no sync of the directory after the name was taken";
  EXPECT_EQ(dir_.Read("GAMES.EDF"), "header");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FreshNameTest,
                         ::testing::Values(HostFallback::kNone, HostFallback::kNamedTemporaries,
                                           HostFallback::kNoNoReplaceRename,
                                           HostFallback::kNoHardLinks),
                         [](const auto& info) {
                           switch (info.param) {
                             case HostFallback::kNone:
                               return "Unnamed";
                             case HostFallback::kNamedTemporaries:
                               return "NoReplaceRename";
                             case HostFallback::kNoNoReplaceRename:
                               return "HardLink";
                             case HostFallback::kNoHardLinks:
                               return "MadeInPlace";
                           }
                           return "";
                         });

// As root: a new description file takes its tree file's owner and group.
TEST(TakeOwner, ANewFileTakesTheOwnerAndGroupOfItsModel) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root here";
  SetFileService(nullptr);
  test::TempDir dir;
  dir.Write("GAMES.SL2", "tree");
  ASSERT_EQ(chown(dir.File("GAMES.SL2").c_str(), 4242, 4243), 0);
  DosFile tree, desc;
  tree.Name = dir.File("GAMES.SL2");
  ASSERT_EQ(Files().Open(tree, kOpenSharedRW), kDosOk);
  ASSERT_EQ(Files().CreateUnnamed(desc, dir.File("GAMES.EDF"), Naming::kFreshName), kDosOk);
  EXPECT_EQ(Files().TakeOwnerOf(desc, tree), kDosOk);
  ASSERT_EQ(Files().Publish(desc, dir.File("GAMES.EDF")), kDosOk);
  Files().Close(desc);
  Files().Close(tree);
  struct stat st;
  ASSERT_EQ(stat(dir.File("GAMES.EDF").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4243u);
}

}  // namespace
}  // namespace rostram::test

namespace rostram::test {
namespace {

// What a publish would meet is found by the checks that the create and the publish make, and
// looking changes nothing.
TEST(LookAtPublishTarget, TellsTheVerdictWhatStandsThereAndItsLinks) {
  SetFileService(nullptr);
  test::TempDir dir;
  dir.Write("list.txt", "old");
  ASSERT_EQ(link(dir.File("list.txt").c_str(), dir.File("other.txt").c_str()), 0);
  dir.MakeDirectory("adir");
  dir.Write("web/target.txt", "published");
  ASSERT_EQ(symlink("web/target.txt", dir.File("linked.txt").c_str()), 0);
  struct {
    const char* Name;
    Naming How;
    DosCode Verdict;
    bool Exists;
    std::uint32_t Links;
    const char* Host;  // where the file would go, under the directory
  } cases[] = {
      {"new.txt", Naming::kReplacesTarget, kDosOk, false, 0, "new.txt"},
      {"list.txt", Naming::kReplacesTarget, kDosOk, true, 2, "list.txt"},
      {"adir", Naming::kReplacesTarget, kAccessDenied, true, 0, nullptr},
      {"missing/list.txt", Naming::kReplacesTarget, kPathNotFound, false, 0, nullptr},
      {"linked.txt", Naming::kReplacesTarget, kDosOk, true, 1, "web/target.txt"},
      {"linked.txt", Naming::kReplacesEntry, kDosOk, true, 1, "linked.txt"},
      {"list.txt", Naming::kFreshName, kFileExists, true, 2, "list.txt"},
      {"fresh.txt", Naming::kFreshName, kDosOk, false, 0, "fresh.txt"},
      {"missing/TEMPF.$$$", Naming::kScratch, kPathNotFound, false, 0, nullptr},
  };
  const auto before = Entries(dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PublishTarget target;
    Files().LookAtPublishTarget(dir.File(c.Name), c.How, target);
    EXPECT_EQ(target.Verdict, c.Verdict);
    if (c.Host == nullptr) continue;
    EXPECT_EQ(target.Exists, c.Exists);
    EXPECT_EQ(target.Links, c.Links);
    EXPECT_EQ(fs::weakly_canonical(target.HostPath), fs::weakly_canonical(dir.File(c.Host)));
  }
  EXPECT_EQ(Entries(dir.Path()), before);
  EXPECT_EQ(dir.Read("web/target.txt"), "published");
}

}  // namespace
}  // namespace rostram::test
