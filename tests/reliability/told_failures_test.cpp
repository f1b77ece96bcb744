// What the built program tells, and how it ends, when something is wrong:
//
//   - a list of file directories that is there but cannot be opened, or whose index has no
//     room, stops the run with exit code 2 after the OPEN error line and its reason on standard
//     error, and the previous list is kept; one that is not there makes a list without
//     directories, exit code 0, and says why;
//   - every run that made its list ends, on standard error and after its last console line,
//     with the areas it left out and why, the damaged files it met and the lines of
//     bypass.dir that name no area;
//   - a damaged list of areas is never hidden by a cache: every run says it again;
//   - a filelist.txt that cannot be replaced fails at its create, before any directory is
//     walked; one with other hard links is told.
#include <grp.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "doubles/fault_files.h"
#include "reliability/harness.h"
#include "support/caught_signals.h"

namespace rostram::test {
namespace {

const std::string kPrevious = "the list of the run before\r\n";
const std::string kListDos = "C:\\SLBBS\\DATA\\FILEDIR.SL2";

bool AsRoot() {
  return geteuid() == 0;
}

// A run as the sysop, its standard error apart.
ChildSetup AsSysopApart(const Bbs& bbs) {
  ChildSetup setup = AsSysop(bbs);
  setup.ErrorTo = test::kCaptured;
  return setup;
}

// A run with its standard error apart.
ChildSetup Split() {
  return ChildSetup{};
}

std::vector<std::string> Lines(const std::string& text) {
  return SplitLines(text, "\n");
}

bool HasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The three standard directories and a previous list in the run directory.
void Install(Bbs& bbs) {
  StandardInstallation(bbs);
  bbs.Write();
  test::WriteWholeFile(bbs.Report(), kPrevious);
}

// Sets a text stored in FILEDIR.SL2 to another of the same length (a Path on drive D:, which
// the fixture writer cannot name).
void ReplaceInList(const Bbs& bbs, const std::string& from, const std::string& to) {
  ByteVector list = test::ReadWholeFile<ByteVector>(bbs.Layout.FileDirList);
  auto at = std::search(list.begin(), list.end(), from.begin(), from.end());
  ASSERT_NE(at, list.end());
  std::copy(to.begin(), to.end(), at);
  test::WriteWholeFile(bbs.Layout.FileDirList, list);
}

// --- The list of file directories ------------------------------------------------------------

struct UnopenableCase {
  const char* Name;
  void (*Spoil)(const Bbs&);
  const char* Why;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) {
  *os << c.Name;
}

class UnopenableList : public ::testing::TestWithParam<UnopenableCase> {};

// The BBS has file directories, but this run cannot read which: a list without them would
// replace a good one and end as a success.
TEST_P(UnopenableList, StopsWithExitCodeTwoAndKeepsThePreviousList) {
  const UnopenableCase& c = GetParam();
  Bbs bbs;
  Install(bbs);
  ChildSetup setup = AsSysopApart(bbs);
  c.Spoil(bbs);
  ChildResult run = RunRostram(bbs, setup);

  EXPECT_EQ(run.ExitCode, 2) << run.Output << run.Error;
  EXPECT_TRUE(HasLine(run.Output, "OPEN Error 5 on file " + kListDos)) << run.Output;
  EXPECT_FALSE(HasLine(run.Output, kMadeLine)) << run.Output;
  EXPECT_EQ(run.Error, "rostram: the list of file directories " + kListDos + " (" +
                           bbs.Layout.FileDirList + "): " + c.Why +
                           "; the previous filelist.txt is kept\n");
  EXPECT_EQ(test::ReadWholeFile(bbs.Report()), kPrevious);
  EXPECT_FALSE(fs::exists(bbs.Layout.FileDirCache));
  EXPECT_FALSE(fs::exists(bbs.RunDir + "/TEMPF.$$$"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenableList,
    ::testing::Values(UnopenableCase{"ADirectory",
                                     [](const Bbs& b) {
                                       fs::remove(b.Layout.FileDirList);
                                       fs::create_directory(b.Layout.FileDirList);
                                     },
                                     "is a directory"},
                      UnopenableCase{"NotReadable",
                                     [](const Bbs& b) {
                                       fs::permissions(b.Layout.FileDirList, fs::perms::none);
                                     },
                                     "permission denied"}),
    [](const ::testing::TestParamInfo<UnopenableCase>& i) { return std::string(i.param.Name); });

// Under every limit of descriptors the run either makes its whole list (naming any area it
// had to leave out) or stops with the previous list kept; at one of them the list itself
// cannot be opened, which is the OPEN error and exit code 2, not a list without directories.
TEST(DescriptorLimit, NeverPassesAFailureOffAsAListWithoutDirectories) {
  Bbs bbs;
  Install(bbs);
  bool listRefused = false;
  for (rlim_t limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    test::WriteWholeFile(bbs.Report(), kPrevious);
    ChildSetup setup = Split();
    setup.WithoutPreload = true;
    setup.OpenFileLimit = limit;
    ChildResult run = RunRostram(bbs, setup);
    // The configuration's files are opened first; when they cannot be, no list is made.
    if (run.ExitCode != 0 || HasLine(run.Output, "Could not open CONFIG File!")) {
      EXPECT_EQ(test::ReadWholeFile(bbs.Report()), kPrevious) << run.Output << run.Error;
      if (HasLine(run.Output, "OPEN Error 4 on file " + kListDos)) {
        listRefused = true;
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Error.find("too many open files; the previous filelist.txt is kept\n"),
                  std::string::npos)
            << run.Error;
      }
      continue;
    }
    const std::string list = test::ReadWholeFile(bbs.Report());
    ASSERT_TRUE(IsWholeReport(list)) << list;
    std::vector<Section> sections = ParseSections(list);
    for (const char* area : {"GAMES", "TEXTS", "UTILS"}) {
      bool listed = std::any_of(sections.begin(), sections.end(),
                                [&](const Section& s) { return s.Name == area; });
      if (!listed) {
        EXPECT_NE(run.Error.find(std::string("rostram: area ") + area + " left out: "),
                  std::string::npos)
            << run.Error;
      }
    }
  }
  EXPECT_TRUE(listRefused) << "no limit was met at the open of the list";
}

struct NoRoomCase {
  const char* Name;
  DosCode Code;
  const char* Why;
};

void PrintTo(const NoRoomCase& c, std::ostream* os) {
  *os << c.Name;
}

class NoRoomForTheIndex : public ::testing::TestWithParam<NoRoomCase> {};

// No expanded memory, and the swap file cannot be made: the index has nowhere to live.
TEST_P(NoRoomForTheIndex, StopsWithExitCodeTwoAndKeepsThePreviousList) {
  const NoRoomCase& c = GetParam();
  Bbs bbs;
  Install(bbs);
  FaultInjectingFiles files;
  files.Fail(FileOp::CreateUnnamed, 1, c.Code, "TEMPF", true);
  test::CaptureStandardError error;
  RunResult run = RunInProcess(bbs, &files);

  EXPECT_EQ(run.ExitCode, 2) << run.Console;
  EXPECT_TRUE(HasLine(run.Console, "OPEN Error " + std::to_string(c.Code) + " on file " + kListDos))
      << run.Console;
  EXPECT_FALSE(HasLine(run.Console, kMadeLine));
  EXPECT_EQ(error.Text(), "rostram: the list of file directories " + kListDos + " (" +
                              bbs.Layout.FileDirList +
                              "): no room for its index: the swap file "
                              "TEMPF.$$$ cannot be made in the current directory: " +
                              c.Why + "; the previous filelist.txt is kept\n");
  EXPECT_EQ(test::ReadWholeFile(bbs.Report()), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoRoomForTheIndex,
    ::testing::Values(
        NoRoomCase{"SwapFileRefused", kAccessDenied,
                   "access denied (no permission, a read-only file system, or not a regular "
                   "file)"},
        NoRoomCase{"DiskFull", kShortWrite,
                   "no space left on device (or a quota or a file-size limit reached)"},
        NoRoomCase{"NoDescriptors", kTooManyOpenFiles, "too many open files"}),
    [](const ::testing::TestParamInfo<NoRoomCase>& i) { return std::string(i.param.Name); });

struct AbsentCase {
  const char* Name;
  const char* ListDos;              // the list's DOS name, as the configuration makes it
  void (*Describe)(Bbs&);           // before the installation is written
  void (*Remove)(Bbs&);             // after
  std::string (*Told)(const Bbs&);  // why, after the list's name
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
  *os << c.Name;
}

class AbsentList : public ::testing::TestWithParam<AbsentCase> {};

// A BBS without a list of file directories has none: the list is made without them.
TEST_P(AbsentList, MakesAListWithoutDirectoriesAndSaysWhy) {
  const AbsentCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Installation.NodeRecords = -2;  // the node file is in the home directory instead
  c.Describe(bbs);
  bbs.Write();
  test::WriteNodesFile(bbs.Host("C:\\SLBBS\\NODES.SL2"), 2);
  c.Remove(bbs);
  ChildResult run = RunRostram(bbs, Split());

  EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Error;
  EXPECT_TRUE(HasLine(run.Output, kMadeLine)) << run.Output;
  const std::string list = test::ReadWholeFile(bbs.Report());
  EXPECT_TRUE(IsWholeReport(list)) << list;
  EXPECT_TRUE(ParseSections(list).empty());
  EXPECT_NE(list.find(" = 0\r\n"), std::string::npos);
  const std::string dos = c.ListDos;
  const std::string host = dos[0] == 'C' ? " (" + bbs.Host(dos) + ")" : "";
  const std::vector<std::string> told = Lines(run.Error);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), "rostram: the list of file directories " + dos + host + ": " +
                             c.Told(bbs) + "; the BBS has no file directories to list");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsentList,
    ::testing::Values(
        AbsentCase{"NotFound", "C:\\SLBBS\\DATA\\FILEDIR.SL2", [](Bbs&) {},
                   [](Bbs& b) { fs::remove(b.Layout.FileDirList); },
                   [](const Bbs&) { return std::string("file not found"); }},
        AbsentCase{"DirectoryMissing", "C:\\SLBBS\\DATA\\FILEDIR.SL2", [](Bbs&) {},
                   [](Bbs& b) { fs::remove_all(b.Layout.DataDir); },
                   [](const Bbs& b) { return "no directory " + b.Host("C:\\SLBBS\\DATA"); }},
        AbsentCase{"DriveNotMapped", "D:\\SLBBS\\DDDD\\FILEDIR.SL2",
                   [](Bbs& b) { b.Installation.Config.DataPath = "C:\\SLBBS\\DDDD\\"; },
                   [](Bbs& b) {
                     // The data path becomes D:\SLBBS\DDDD\, on a drive the run has no
                     // mapping for.
                     ByteVector config = test::ReadWholeFile<ByteVector>(b.Layout.ConfigFile);
                     config[155 + 1] = 'D';
                     test::WriteWholeFile(b.Layout.ConfigFile, config);
                   },
                   [](const Bbs&) {
                     return std::string(
                         "drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory");
                   }}),
    [](const ::testing::TestParamInfo<AbsentCase>& i) { return std::string(i.param.Name); });

// --- The summary at the end of a run ----------------------------------------------------------

test::DirectoryInstall Missing(const std::string& name, bool desc) {
  test::DirectoryInstall d = Directory(name, 0);
  d.WriteTree = false;
  d.WriteDesc = desc;
  return d;
}

// Besides the standard three: CDROM on drive D:, which is not mapped; GONE, whose directory is
// missing; NOTREE, whose tree file is; ISDIR, where a directory stands in its tree file's
// place; Mixed, stored in small letters; and TEXTS's tree leads back to its first record.
void InstallEveryReason(Bbs& bbs) {
  StandardInstallation(bbs);
  std::vector<test::DirectoryInstall>& dirs = bbs.Installation.Directories;
  dirs[2].Tree.Tree.Kind = test::Shape::ChainRight;
  dirs[2].Tree.Files.back().Right = 1;
  test::DirectoryInstall cdrom = Missing("CDROM", false);
  cdrom.Area.Path = "C:\\CDROM\\";
  dirs.push_back(cdrom);
  dirs.push_back(Missing("GONE", false));
  dirs.push_back(Missing("NOTREE", true));
  dirs.push_back(Missing("ISDIR", true));
  dirs.push_back(Directory("Mixed", 2));
  bbs.Write();
  ReplaceInList(bbs, "C:\\CDROM\\", "D:\\CDROM\\");
  fs::create_directory(bbs.Host("C:\\FILES\\ISDIR\\ISDIR.SL2"));
  // Line 1 leaves UTILS out; line 11 is never read, so GAMES is listed.
  const std::string bypass =
      "UTILS\r\nGAMES \r\nmixed\r\n\r\nNOSUCH\r\n TEXTS\r\nISDIR\r\n\r\n\r\n\r\nGAMES\r\n";
  test::WriteWholeFile(bbs.RunDir + "/bypass.dir", bypass);
}

std::vector<std::string> EveryReasonSummary(const Bbs& bbs) {
  return {
      "rostram: area CDROM left out: its tree file D:\\CDROM\\CDROM.SL2: drive D: is not mapped; "
      "set ROSTRAM_DRIVE_D to its directory",
      "rostram: area GONE left out: its tree file C:\\FILES\\GONE\\GONE.SL2 (" +
          bbs.Host("C:\\FILES\\GONE\\GONE.SL2") + "): no directory " + bbs.Host("C:\\FILES\\GONE"),
      "rostram: area ISDIR left out: its tree file C:\\FILES\\ISDIR\\ISDIR.SL2 (" +
          bbs.Host("C:\\FILES\\ISDIR\\ISDIR.SL2") + "): is a directory",
      "rostram: area NOTREE left out: its tree file C:\\FILES\\NOTREE\\NOTREE.SL2 (" +
          bbs.Host("C:\\FILES\\NOTREE\\NOTREE.SL2") + "): file not found",
      "rostram: damaged file C:\\FILES\\TEXTS\\TEXTS.SL2: a link leads back to record 1; that "
      "branch is left out",
      "rostram: bypass.dir line 2 \"GAMES \" names no area: it ends in a blank",
      "rostram: bypass.dir line 3 \"mixed\" names no area: the area Mixed is stored in small "
      "letters, which no line can match",
      "rostram: bypass.dir line 5 \"NOSUCH\" names no area: no area has that name",
      "rostram: bypass.dir line 6 \" TEXTS\" names no area: it begins with a blank",
  };
}

TEST(RunSummary, NamesEveryAreaLeftOutEveryDamagedFileAndEveryBypassLineThatMisses) {
  Bbs bbs;
  InstallEveryReason(bbs);
  const std::vector<std::string> summary = EveryReasonSummary(bbs);

  ChildResult split = RunRostram(bbs, Split());
  EXPECT_EQ(split.ExitCode, 0) << split.Output << split.Error;
  EXPECT_EQ(SectionNames(test::ReadWholeFile(bbs.Report())),
            (std::vector<std::string>{"GAMES", "Mixed", "TEXTS"}));
  std::vector<std::string> told = Lines(split.Error);
  ASSERT_FALSE(told.empty());
  // The drive is told when it is first refused, and the summary follows at the end.
  EXPECT_EQ(told.front(), "rostram: drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory");
  told.erase(told.begin());
  EXPECT_EQ(told, summary);
  EXPECT_EQ(split.Output.find("rostram:"), std::string::npos) << "only on standard error";

  // With both on one log, every line of the summary follows the last console line.
  ChildResult merged = RunRostram(bbs);
  EXPECT_EQ(merged.ExitCode, 0);
  std::vector<std::string> lines = Lines(merged.Output);
  auto made = std::find(lines.begin(), lines.end(), kMadeLine);
  ASSERT_NE(made, lines.end()) << merged.Output;
  EXPECT_EQ(std::vector<std::string>(made + 1, lines.end()), summary);
}

TEST(RunSummary, ACleanRunSaysNothing) {
  Bbs bbs;
  Install(bbs);
  ChildResult run = RunRostram(bbs, Split());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Error, "");
  EXPECT_EQ(SectionNames(test::ReadWholeFile(bbs.Report())),
            (std::vector<std::string>{"GAMES", "TEXTS", "UTILS"}));
}

struct DamagedListCase {
  const char* Name;
  void (*Describe)(Bbs&);
  void (*Damage)(Bbs&);
  const char* Console;  // the console's line, or "" when it has none
  std::vector<std::string> Told;
  std::vector<std::string> Listed;
};

void PrintTo(const DamagedListCase& c, std::ostream* os) {
  *os << c.Name;
}

void Nothing(Bbs&) {}

void SetListEntryCount(Bbs& b, std::uint8_t count) {
  ByteVector list = test::ReadWholeFile<ByteVector>(b.Layout.FileDirList);
  list[20] = count;
  test::WriteWholeFile(b.Layout.FileDirList, list);
}

class DamagedList : public ::testing::TestWithParam<DamagedListCase> {};

// No cache is kept of the index of a damaged list, so the second run walks the list again and
// says again what the first said.
TEST_P(DamagedList, IsToldOnEveryRun) {
  const DamagedListCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  c.Describe(bbs);
  bbs.Write();
  c.Damage(bbs);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildResult f = RunRostram(bbs, Split());
    EXPECT_EQ(f.ExitCode, 0) << f.Output << f.Error;
    EXPECT_TRUE(HasLine(f.Output, "Please wait")) << f.Output;
    if (*c.Console != '\0') {
      EXPECT_NE(f.Output.find(std::string("\n") + c.Console + "\n"), std::string::npos) << f.Output;
    }
    EXPECT_EQ(Lines(f.Error), c.Told);
    EXPECT_EQ(SectionNames(test::ReadWholeFile(bbs.Report())), c.Listed);
    EXPECT_FALSE(fs::exists(bbs.Layout.FileDirCache));
  }
}

const std::string kListHarm = "rostram: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedList,
    ::testing::Values(
        DamagedListCase{"MoreAreasThanItsCount",
                        Nothing,
                        [](Bbs& b) { SetListEntryCount(b, 2); },
                        "Damaged tree in C:\\SLBBS\\DATA\\FILEDIR.SL2: 3 areas, but its "
                        "EntryCount makes room for 2; the rest are left out",
                        {"rostram: area UTILS left out: the list of file directories holds more "
                         "areas than its EntryCount makes room for",
                         kListHarm + "3 areas, but its EntryCount makes room for 2; the rest are "
                                     "left out"},
                        {"GAMES", "TEXTS"}},
        DamagedListCase{"ACycle",
                        [](Bbs& b) { b.Installation.Directories[2].Area.Right = 1; },
                        Nothing,
                        "Damaged tree in C:\\SLBBS\\DATA\\FILEDIR.SL2: a link leads back to "
                        "record 1; that branch is left out",
                        {kListHarm + "a link leads back to record 1; that branch is left out"},
                        {"GAMES", "TEXTS", "UTILS"}},
        DamagedListCase{"FewerAreasThanItsCount",
                        Nothing,
                        [](Bbs& b) { SetListEntryCount(b, 7); },
                        "",
                        {kListHarm + "its EntryCount says 7 areas, but a walk of its tree finds 3"},
                        {"GAMES", "TEXTS", "UTILS"}}),
    [](const ::testing::TestParamInfo<DamagedListCase>& i) { return std::string(i.param.Name); });

// --- filelist.txt ------------------------------------------------------------------------------

struct UnreplaceableCase {
  const char* Name;
  bool NeedsRoot;
  void (*Spoil)(const Bbs&);
};

void PrintTo(const UnreplaceableCase& c, std::ostream* os) {
  *os << c.Name;
}

class UnreplaceableList : public ::testing::TestWithParam<UnreplaceableCase> {};

// Known at the create, before a single directory is walked: no index is built, no description
// file made, and the previous list (or whatever stands under its name) is left as it was.
TEST_P(UnreplaceableList, FailsBeforeAnyDirectoryIsWalked) {
  const UnreplaceableCase& c = GetParam();
  if (c.NeedsRoot && !AsRoot()) GTEST_SKIP() << "files of another user need root here";
  Bbs bbs;
  Install(bbs);
  const std::string games = bbs.Host("C:\\FILES\\GAMES\\GAMES.EDF");
  fs::remove(games);
  ChildSetup setup = AsSysopApart(bbs);
  c.Spoil(bbs);
  const bool wasDirectory = fs::is_directory(bbs.Report());
  ChildResult run = RunRostram(bbs, setup);

  EXPECT_EQ(run.ExitCode, 5) << run.Output << run.Error;
  EXPECT_TRUE(HasLine(run.Output, "Runtime error 5 at create filelist.txt.")) << run.Output;
  for (const char* walked : {"Please wait", "Stand By", "Processing"}) {
    EXPECT_EQ(run.Output.find(walked), std::string::npos) << run.Output;
  }
  EXPECT_FALSE(fs::exists(games));
  EXPECT_FALSE(fs::exists(bbs.Layout.FileDirCache));
  if (wasDirectory) {
    EXPECT_TRUE(fs::is_directory(bbs.Report()));
  } else {
    EXPECT_EQ(test::ReadWholeFile(bbs.Report()), kPrevious);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreplaceableList,
    ::testing::Values(UnreplaceableCase{"ADirectory", false,
                                        [](const Bbs& b) {
                                          fs::remove(b.Report());
                                          fs::create_directory(b.Report());
                                        }},
                      UnreplaceableCase{"InADirectoryThatCannotBeWritten", false,
                                        [](const Bbs& b) {
                                          fs::permissions(b.RunDir, fs::perms::owner_read |
                                                                        fs::perms::owner_exec);
                                        }},
                      // A sticky directory (as /tmp is) lets only the owner replace it.
                      UnreplaceableCase{"AnotherUsersInAStickyDirectory", true,
                                        [](const Bbs& b) {
                                          ASSERT_EQ(chown(b.RunDir.c_str(), 0, 0), 0);
                                          ASSERT_EQ(chown(b.Report().c_str(), 0, 0), 0);
                                          ASSERT_EQ(chmod(b.RunDir.c_str(), 01777), 0);
                                        }}),
    [](const ::testing::TestParamInfo<UnreplaceableCase>& i) { return std::string(i.param.Name); });

// A hard link keeps the list it had; the run says so, and that a symbolic link is the way.
TEST(OtherNames, OfTheListAreTold) {
  Bbs bbs;
  Install(bbs);
  const std::string published = bbs.RunDir + "/published.txt";
  ASSERT_EQ(link(bbs.Report().c_str(), published.c_str()), 0);
  ChildResult run = RunRostram(bbs, Split());
  EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Error;
  EXPECT_EQ(run.Error,
            "rostram: filelist.txt has 1 other name (hard link), which keeps the old list; a "
            "symbolic link is the way to publish the list elsewhere\n");
  EXPECT_TRUE(IsWholeReport(test::ReadWholeFile(bbs.Report())));
  EXPECT_EQ(test::ReadWholeFile(published), kPrevious);

  // Published through a symbolic link instead: the file it leads to is replaced, nothing said.
  fs::remove(bbs.Report());
  fs::create_symlink("published.txt", bbs.Report());
  run = RunRostram(bbs, Split());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Error, "");
  EXPECT_TRUE(fs::is_symlink(bbs.Report()));
  EXPECT_TRUE(IsWholeReport(test::ReadWholeFile(published)));
}

}  // namespace
}  // namespace rostram::test
