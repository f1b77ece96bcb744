// DOS names on the host: drive letters, backslashes and case.
#include "platform/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

using namespace std::string_literals;

// Everything written to standard error while it lives.
class CaptureStderr {
 public:
  CaptureStderr() {
    fflush(stderr);
    saved_ = dup(2);
    int fd = open(file_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CaptureStderr() { Restore(); }
  std::string Text() {
    Restore();
    return file_.Read("stderr");
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  test::TempDir file_;
  int saved_ = -1;
};

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDosNames();
    SetFileService(nullptr);
  }

  std::string Host(std::string_view dosName) {
    std::string path;
    EXPECT_EQ(HostPath(dosName, path), kDosOk) << dosName;
    return path;
  }

  test::TempDir dir_;
};

TEST_F(DosNamesTest, DriveLetterIsTheMappedDirectory) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_D", dir_.Path().c_str());
  dir_.Write("BBS/CONFIG.SL2", "x");
  std::string want = dir_.File("BBS/CONFIG.SL2");
  for (const char* name : {"D:\\BBS\\CONFIG.SL2", "d:\\BBS\\CONFIG.SL2", "D:BBS\\CONFIG.SL2"}) {
    EXPECT_EQ(Host(name), want) << name;
  }
  EXPECT_EQ(Host("D:\\BBS\\"), dir_.File("BBS/"));
  DosFile f;
  f.Name = "D:\\BBS\\CONFIG.SL2";
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  EXPECT_EQ(f.Name, "D:\\BBS\\CONFIG.SL2");  // error lines show the DOS name
  Files().Close(f);
}

TEST_F(DosNamesTest, MappedDirectoryWithTrailingSlashJoinsCleanly) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_E", (dir_.Path() + "/").c_str());
  EXPECT_EQ(Host("E:\\A.SL2"), dir_.File("A.SL2"));
  EXPECT_EQ(Host("E:A.SL2"), dir_.File("A.SL2"));
}

TEST_F(DosNamesTest, UnmappedDriveIsPathNotFoundAndToldOncePerLetter) {
  test::ScopedEnv q("ROSTRAM_DRIVE_Q", nullptr);
  test::ScopedEnv r("ROSTRAM_DRIVE_R", "");
  CaptureStderr err;
  std::string path = "unchanged";
  EXPECT_EQ(HostPath("Q:\\BBS\\CONFIG.SL2", path), kPathNotFound);
  EXPECT_EQ(HostPath("q:\\OTHER.SL2", path), kPathNotFound);
  DosFile f;
  f.Name = "Q:\\BBS\\NODES.SL2";
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound);
  FoundFile found;
  EXPECT_EQ(Files().FindFirst("R:\\X", kFindPlainFiles, found), kPathNotFound);
  EXPECT_EQ(Files().FindFirst("R:\\Y", kFindPlainFiles, found), kPathNotFound);
  EXPECT_EQ(err.Text(),
            "rostram: drive Q: is not mapped; set ROSTRAM_DRIVE_Q to its directory\n"
            "rostram: drive R: is not mapped; set ROSTRAM_DRIVE_R to its directory\n");
}

TEST_F(DosNamesTest, StartDosNamesTellsAgain) {
  test::ScopedEnv q("ROSTRAM_DRIVE_Q", nullptr);
  CaptureStderr err;
  std::string path;
  HostPath("Q:\\A", path);
  StartDosNames();
  HostPath("Q:\\A", path);
  std::string line = "rostram: drive Q: is not mapped; set ROSTRAM_DRIVE_Q to its directory\n";
  EXPECT_EQ(err.Text(), line + line);
}

TEST_F(DosNamesTest, LeadingBackslashIsOnDriveCWhenItIsMapped) {
  dir_.Write("SLBBS/DATA/CONFIG.SL2", "x");
  {
    test::ScopedEnv c("ROSTRAM_DRIVE_C", dir_.Path().c_str());
    EXPECT_EQ(Host("\\SLBBS\\DATA\\CONFIG.SL2"), dir_.File("SLBBS/DATA/CONFIG.SL2"));
  }
  test::ScopedEnv c("ROSTRAM_DRIVE_C", nullptr);
  EXPECT_EQ(Host(Backslashed(dir_.File("SLBBS\\DATA\\CONFIG.SL2"))),
            dir_.File("SLBBS/DATA/CONFIG.SL2"));
}

TEST_F(DosNamesTest, NamesWithoutDriveAreHostPaths) {
  test::ScopedEnv c("ROSTRAM_DRIVE_C", "/nonexistent-drive-c");
  dir_.Write("sub/file.txt", "x");
  EXPECT_EQ(Host(dir_.File("sub/file.txt")), dir_.File("sub/file.txt"));  // a slash is no drive
  test::ScopedChdir cd(dir_);
  EXPECT_EQ(Host("sub\\file.txt"), "sub/file.txt");
  EXPECT_EQ(Host("bypass.dir"), "bypass.dir");
}

TEST_F(DosNamesTest, EachComponentIsFoundIgnoringCase) {
  test::ScopedEnv d("ROSTRAM_DRIVE_D", dir_.Path().c_str());
  dir_.Write("Slbbs/Files/Games.Sl2", "x");
  EXPECT_EQ(Host("D:\\SLBBS\\FILES\\GAMES.SL2"), dir_.File("Slbbs/Files/Games.Sl2"));
  EXPECT_EQ(Host("d:\\slbbs\\files\\games.sl2"), dir_.File("Slbbs/Files/Games.Sl2"));
  // What is missing keeps the case given, from the first missing component on.
  EXPECT_EQ(Host("D:\\SLBBS\\NEW\\GAMES.SL2"), dir_.File("Slbbs/NEW/GAMES.SL2"));
  DosFile f;
  f.Name = "D:\\SLBBS\\FILES\\GAMES.SL2";
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  Files().Close(f);
}

TEST_F(DosNamesTest, ExactNameWinsElseTheFirstInByteOrder) {
  dir_.Write("ABC", "exact");
  dir_.Write("aBc", "lower");
  dir_.Write("Abc", "upper");
  EXPECT_EQ(Host(dir_.File("ABC")), dir_.File("ABC"));
  EXPECT_EQ(Host(dir_.File("aBc")), dir_.File("aBc"));
  EXPECT_EQ(Host(dir_.File("abc")), dir_.File("ABC"));  // "ABC" < "Abc" < "aBc"
}

// A name in the current directory is looked up afresh each time, in any case, as the report
// looks for bypass.dir before every directory: what was there a moment ago may be gone, and
// what was not may have come.
TEST_F(DosNamesTest, NamesInTheCurrentDirectoryAreLookedUpAfreshEachTime) {
  test::ScopedChdir cd(dir_);
  const struct {
    const char* Present;  // nullptr: nothing of that name
    const char* Host;
  } steps[] = {{nullptr, "bypass.dir"},
               {"BYPASS.DIR", "BYPASS.DIR"},
               {"bypass.dir", "bypass.dir"},  // the exact name wins over the first in byte order
               {"Bypass.Dir", "Bypass.Dir"},
               {nullptr, "bypass.dir"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Present != nullptr ? step.Present : "none");
    for (const char* old : {"BYPASS.DIR", "bypass.dir", "Bypass.Dir"}) std::remove(old);
    if (step.Present != nullptr) dir_.Write(step.Present, "GAMES\r\n");
    EXPECT_EQ(Host("bypass.dir"), step.Host);
    DosFile f;
    f.Name = "bypass.dir";
    EXPECT_EQ(Files().Open(f, kOpenSharedRW), step.Present != nullptr ? kDosOk : kFileNotFound);
    Files().Close(f);
  }
  dir_.Write("BYPASS.DIR", "");
  dir_.Write("Bypass.Dir", "");
  EXPECT_EQ(Host("BYPASS.DIR"), "BYPASS.DIR");
  EXPECT_EQ(Host("bypass.DIR"), "BYPASS.DIR");  // "BYPASS.DIR" < "Bypass.Dir"
}

// A current directory that may be searched but not read still finds a name given exactly, as
// any path is found; only another case of it cannot be looked for. Asked in a child, as nobody
// when the test runs as root (whom no mode keeps from reading).
TEST_F(DosNamesTest, UnreadableCurrentDirectoryStillFindsTheExactName) {
  dir_.Write("dark/bypass.dir", "GAMES\r\n");
  dir_.Write("dark/FILELIST.TXT", "");
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.File("dark").c_str(), 0311), 0);
  const int status = ForkedStatus([&]() -> int {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    if (chdir(dir_.File("dark").c_str()) != 0) return 11;
    StartDosNames();
    std::string exact, other;
    if (HostPath("bypass.dir", exact) != kDosOk || HostPath("filelist.txt", other) != kDosOk) {
      return 12;
    }
    DosFile f;
    f.Name = "bypass.dir";
    const DosCode opened = Files().Open(f, kOpenReadOnly);
    Files().Close(f);
    EndDosNames();
    return exact == "bypass.dir" && other == "filelist.txt" && opened == kDosOk ? 0 : 13;
  });
  ASSERT_NE(status, -1) << "no child could be made";
  chmod(dir_.File("dark").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosNamesTest, CreateReusesAnEntryThatMatchesIgnoringCase) {
  dir_.Write("FileList.Txt", "old report");
  DosFile f;
  f.Name = dir_.File("filelist.txt");
  ASSERT_EQ(Files().Create(f), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, "new", 3, n), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("FileList.Txt"), "new");
  EXPECT_FALSE(dir_.Exists("filelist.txt"));

  DosFile fresh;
  fresh.Name = dir_.File("NewName.SL2");
  ASSERT_EQ(Files().Create(fresh), kDosOk);
  Files().Close(fresh);
  EXPECT_TRUE(dir_.Exists("NewName.SL2"));
}

// --- Names read from the BBS's data files ------------------------------------------------------

// Where a data name must lead. The temporary directory holds drive C: (c), a tree outside it
// (outside) and a run directory in no drive (run). Rooted expectations are under the temporary
// directory; relative ones are as the current directory `Cwd` sees them.
struct DataNameCase {
  const char* Label;
  std::string Name;
  const char* Cwd;  // inside the temporary directory
  bool Rooted;      // Want is under the temporary directory, else relative to Cwd
  const char* Want;
  const char* DriveC = "c";  // the drives' directories inside the temporary directory
  const char* DriveD = "";   // "": not mapped
};

const DataNameCase kDataNames[] = {
    // An area Path that climbs out of its drive stays at the drive's root.
    {"DriveThenParent", "C:\\..\\outside\\EVIL.SL2", "run", true, "c/outside/EVIL.SL2"},
    {"RootThenParents", "\\..\\..\\outside\\EVIL.SL2", "run", true, "c/outside/EVIL.SL2"},
    {"ForwardSlashes", "C:/../outside/EVIL.SL2", "run", true, "c/outside/EVIL.SL2"},
    {"DeeperThanThePath", "C:\\FILES\\..\\..\\outside\\EVIL.SL2", "run", true,
     "c/outside/EVIL.SL2"},
    {"ManyParents", "C:\\A\\B\\..\\..\\..\\..\\..\\EVIL.SL2", "run", true, "c/EVIL.SL2"},
    {"DriveRelativeParents", "C:..\\..\\EVIL.SL2", "run", true, "c/EVIL.SL2"},
    // A Name holding a slash: Path C:\FILES\ and Name /../../E.
    {"SlashInTheName", "C:\\FILES\\/../../E.SL2", "run", true, "c/E.SL2"},
    // A name that looks like a host path is still on drive C:.
    {"HostPathLooksRooted", "/outside/EVIL.SL2", "run", true, "c/outside/EVIL.SL2"},
    // A NUL ends the name, whatever follows it.
    {"NulEndsTheName", "C:\\FILES\\GAMES.SL2\0\\..\\..\\x"s, "run", true, "c/FILES/GAMES.SL2"},
    // What stays inside the drive means what it always meant.
    {"ParentInsideTheDrive", "C:\\FILES\\..\\SLBBS\\DATA\\FILEDIR.SL2", "run", true,
     "c/SLBBS/DATA/FILEDIR.SL2"},
    {"DotsAndDoubleSeparators", "C:\\.\\FILES\\\\.\\GAMES.SL2", "run", true, "c/FILES/GAMES.SL2"},
    {"CaseIsFound", "c:\\games\\doom\\doom.sl2", "run", true, "c/Games/Doom/Doom.Sl2"},
    {"TrailingSeparatorKept", "C:\\FILES\\..\\SLBBS\\", "run", true, "c/SLBBS/"},
    {"NothingLeftIsTheRoot", "C:\\..", "run", true, "c/"},
    // Relative data paths are taken from the current directory; inside drive C: their ".."
    // stops at its root.
    {"RelativeInsideDrive", "DATA\\NODES.SL2", "c/SLBBS/RUN", false, "DATA/NODES.SL2"},
    {"ParentInsideDrive", "..\\DATA\\NODES.SL2", "c/SLBBS/RUN", false, "../DATA/NODES.SL2"},
    {"ParentsStopAtTheRoot", "..\\..\\..\\..\\NODES.SL2", "c/SLBBS/RUN", false, "../../NODES.SL2"},
    {"TakenBackThenClimbing", "DATA/../../../../NODES.SL2", "c/SLBBS/RUN", false,
     "../../NODES.SL2"},
    {"EmptyDataPath", "NODES.SL2", "c/SLBBS/RUN", false, "NODES.SL2"},
    // Outside every drive the current directory itself is the top.
    {"NoDriveNoClimbing", "..\\NODES.SL2", "run", false, "NODES.SL2"},
    {"NoDriveParents", "..\\..\\DATA\\NODES.SL2", "run", false, "DATA/NODES.SL2"},
    {"NoDriveTakenBack", "A\\..\\..\\B\\NODES.SL2", "run", false, "B/NODES.SL2"},
    {"NothingLeftIsHere", "..", "run", false, "."},
    // Drives that nest: the innermost root holding the current directory is the top.
    {"InnermostDrive", "..\\..\\NODES.SL2", "c/FILES/CD", false, "../NODES.SL2", "c", "c/FILES"},
    // A drive mapped through a link is found by where the link leads.
    {"DriveThroughALink", "..\\..\\..\\NODES.SL2", "c/SLBBS/RUN", false, "../../NODES.SL2",
     "c-link", ""},
};

void PrintTo(const DataNameCase& c, std::ostream* os) {
  *os << c.Label;
}

class DataNames : public DosNamesTest, public ::testing::WithParamInterface<DataNameCase> {
 protected:
  void SetUp() override {
    DosNamesTest::SetUp();
    dir_.Write("c/Games/Doom/Doom.Sl2", "x");
    for (const char* d : {"c/FILES/CD", "c/SLBBS/RUN", "c/SLBBS/DATA", "outside", "run"}) {
      dir_.MakeDirectory(d);
    }
    ASSERT_EQ(symlink(dir_.File("c").c_str(), dir_.File("c-link").c_str()), 0);
  }
};

TEST_P(DataNames, StayOnTheirDrive) {
  const DataNameCase& c = GetParam();
  std::string driveC = dir_.File(c.DriveC);
  test::ScopedEnv mapC("ROSTRAM_DRIVE_C", driveC.c_str());
  std::string driveD = *c.DriveD ? dir_.File(c.DriveD) : "";
  test::ScopedEnv d("ROSTRAM_DRIVE_D", *c.DriveD ? driveD.c_str() : nullptr);
  test::ScopedChdir cd(dir_.File(c.Cwd));
  std::string path;
  ASSERT_EQ(HostPath({c.Name, NameOrigin::kData}, path), kDosOk);
  EXPECT_EQ(path, c.Rooted ? dir_.File(c.Want) : std::string(c.Want));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataNames, ::testing::ValuesIn(kDataNames),
                         [](const auto& info) { return std::string(info.param.Label); });

// Without drive C: a data name that begins with a separator reaches nothing, where the
// sysop's own name would be a host path from the root.
TEST_F(DosNamesTest, DataNameFromTheRootNeedsDriveC) {
  test::ScopedEnv c("ROSTRAM_DRIVE_C", nullptr);
  dir_.Write("outside/EVIL.SL2", "x");
  CaptureStderr err;
  std::string path = "unchanged";
  EXPECT_EQ(HostPath({dir_.File("outside/EVIL.SL2"), NameOrigin::kData}, path), kPathNotFound);
  EXPECT_EQ(HostPath({"\\..\\outside\\EVIL.SL2", NameOrigin::kData}, path), kPathNotFound);
  EXPECT_EQ(HostPath({"C:\\FILES\\EVIL.SL2", NameOrigin::kData}, path), kPathNotFound);
  DosFile f;
  AssignName(f, {dir_.File("outside/EVIL.SL2"), NameOrigin::kData});
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound);
  EXPECT_EQ(err.Text(), "rostram: drive C: is not mapped; set ROSTRAM_DRIVE_C to its directory\n");
  EXPECT_EQ(Host(dir_.File("outside/EVIL.SL2")), dir_.File("outside/EVIL.SL2"));
}

// The sysop's names (ZIVAV, the program's own) keep being host paths, and the same text read
// from a data file does not reach the same file.
TEST_F(DosNamesTest, SysopNamesStayHostPaths) {
  test::ScopedEnv c("ROSTRAM_DRIVE_C", dir_.File("c").c_str());
  dir_.Write("home/CONFIG.SL2", "sysop");
  dir_.MakeDirectory("c");
  const std::string home = dir_.File("home/CONFIG.SL2");
  EXPECT_EQ(Host(home), home);
  std::string path;
  ASSERT_EQ(HostPath({home, NameOrigin::kData}, path), kDosOk);
  EXPECT_EQ(path, dir_.File("c") + home);
  DosFile f;
  AssignName(f, {home, NameOrigin::kData});
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound);
  f.Origin = NameOrigin::kSysop;
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  Files().Close(f);
}

// Every service that takes a name maps a data name by the data rules, and a file keeps the
// origin of its name when it is opened a second time or duplicated.
TEST_F(DosNamesTest, EveryServiceMapsDataNamesAsData) {
  test::ScopedEnv c("ROSTRAM_DRIVE_C", dir_.File("c").c_str());
  dir_.Write("outside/EVIL.SL2", "outside");
  dir_.MakeDirectory("c/outside");
  const DosName evil("C:\\..\\outside\\EVIL.SL2", NameOrigin::kData);
  FoundFile found;
  EXPECT_NE(Files().FindFirst(evil, kFindPlainFiles, found), kDosOk);
  EXPECT_NE(Files().Delete(evil), kDosOk);
  DosFile made;
  ASSERT_EQ(Files().CreateUnnamed(made, evil, Naming::kReplacesTarget), kDosOk);
  EXPECT_EQ(made.Origin, NameOrigin::kData);
  EXPECT_EQ(made.Name, "C:\\..\\outside\\EVIL.SL2");
  std::size_t put = 0;
  ASSERT_EQ(Files().Write(made, "inside", 6, put), kDosOk);
  ASSERT_EQ(Files().Publish(made, evil), kDosOk);
  DosFile copy;
  ASSERT_EQ(Files().Duplicate(made, copy), kDosOk);
  EXPECT_EQ(copy.Origin, NameOrigin::kData);
  Files().Close(copy);
  Files().Close(made);
  EXPECT_EQ(dir_.Read("c/outside/EVIL.SL2"), "inside");
  EXPECT_EQ(dir_.Read("outside/EVIL.SL2"), "outside");
  DosFile created;
  AssignName(created, {"C:\\..\\outside\\NEW.EDF", NameOrigin::kData});
  ASSERT_EQ(Files().Create(created), kDosOk);
  Files().Close(created);
  EXPECT_TRUE(dir_.Exists("c/outside/NEW.EDF"));
  EXPECT_FALSE(dir_.Exists("outside/NEW.EDF"));
  EXPECT_EQ(Files().Delete(evil), kDosOk);
  EXPECT_TRUE(dir_.Exists("outside/EVIL.SL2"));
}

// Parts read from data files end at their first NUL; the program's suffix still follows.
TEST(JoinDataName, EachPartEndsAtItsFirstNul) {
  EXPECT_EQ(JoinDataName({"C:\\FILES\\", "GAMES", ".SL2"}), "C:\\FILES\\GAMES.SL2");
  EXPECT_EQ(JoinDataName({"C:\\PRIV\\SECRET.SL2\0\\"s, "GAMES", ".SL2"}),
            "C:\\PRIV\\SECRET.SL2GAMES.SL2");
  EXPECT_EQ(JoinDataName({"C:\\FILES\\", "GA\0MES"s, ".EDF"}), "C:\\FILES\\GA.EDF");
  EXPECT_EQ(JoinDataName({"", "NODES.SL2"}), "NODES.SL2");
}

}  // namespace
}  // namespace rostram::test

namespace rostram::test {
namespace {

// Which drive a name cannot be reached without, by the rules of its origin; nothing is told.
TEST(UnmappedDrive, IsTheDriveANameNeedsWhenItHasNoMapping) {
  test::TempDir dir;
  test::ScopedEnv c("ROSTRAM_DRIVE_C", dir.Path().c_str());
  test::ScopedEnv d("ROSTRAM_DRIVE_D", nullptr);
  test::ScopedEnv e("ROSTRAM_DRIVE_E", "");  // empty maps nothing
  StartDosNames();
  struct {
    const char* Name;
    NameOrigin Origin;
    std::optional<char> Drive;
  } cases[] = {
      {"C:\\FILES\\GAMES.SL2", NameOrigin::kData, std::nullopt},
      {"D:\\CDROM\\CDROM.SL2", NameOrigin::kData, 'D'},
      {"d:CDROM.SL2", NameOrigin::kSysop, 'D'},
      {"E:\\X", NameOrigin::kSysop, 'E'},
      {"\\FILES\\GAMES.SL2", NameOrigin::kData, std::nullopt},  // on C:, which is mapped
      {"FILES\\GAMES.SL2", NameOrigin::kData, std::nullopt},
      {"/srv/bbs/x", NameOrigin::kSysop, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnmappedDrive({c.Name, c.Origin}), c.Drive) << c.Name;
  }
  // A data name ends at its first NUL: the drive after it is not the name's.
  EXPECT_EQ(UnmappedDrive({std::string_view("\0D:\\B", 5), NameOrigin::kData}), std::nullopt);
  {
    test::ScopedEnv noC("ROSTRAM_DRIVE_C", nullptr);
    EXPECT_EQ(UnmappedDrive({"\\FILES\\GAMES.SL2", NameOrigin::kData}), 'C');
    // A sysop's name from the root is a host path, which needs no drive.
    EXPECT_EQ(UnmappedDrive({"\\FILES\\GAMES.SL2", NameOrigin::kSysop}), std::nullopt);
  }
  CaptureStderr err;
  UnmappedDrive({"D:\\X", NameOrigin::kData});
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
}  // namespace rostram::test
