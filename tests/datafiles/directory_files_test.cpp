// A file directory's two files: found by name, opened, read and closed again, and the slot
// groups the program starts closed and closes at its end.
#include <filesystem>
#include <ostream>
#include <string>

#include "areas/catalogue_env.h"
#include "doubles/fault_files.h"
#include "platform/bytes.h"
#include "recfile/block_io.h"

namespace rostram::test {
namespace {

// Tests call Games, change the description as they need, then call OpenGames. The order matters
// because Install writes the files from the description, so a later change to it no longer reaches
// the disk.
class DirectoryTest : public CatalogueTest {
 protected:
  // One directory GAMES in C:\FILES\ (as the BBS names it) with the given files.
  void Games(const std::vector<test::FileEntryDescription>& files = {}) {
    test::DirectoryInstall d;
    d.Area = test::Area("GAMES", "C:\\FILES\\", "Games to play");
    d.Tree.Files = files;
    // Replaces the whole list, so changes to Directories[0] must come after this call.
    description.Directories = {d};
  }

  // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
  // with the catalogue unopened.
  void OpenGames() {
    Install();
    ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));
  }

  // Host paths of the first directory's files, which are there to read only once Install has run.
  std::string Tree() const { return layout.TreeFiles[0]; }
  std::string Desc() const { return layout.DescFiles[0]; }
};

TEST_F(DirectoryTest, OpensPathAndNameJoinedAsGiven) {
  Games({test::File("DOOM.ZIP", "Doom", 80)});
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_TRUE(CurrentDirectory.TreeFile.IsOpen);
  EXPECT_TRUE(CurrentDirectory.DescFile.IsOpen);
  EXPECT_EQ(CurrentDirectory.TreeFile.File.Name, "C:\\FILES\\GAMES.SL2");
  EXPECT_EQ(CurrentDirectory.DescFile.File.Name, "C:\\FILES\\GAMES.EDF");
  EXPECT_EQ(TreeCount(CurrentDirectory.TreeFile), 1);
  EXPECT_EQ(DirectoryRoot(), 1);
}

TEST_F(DirectoryTest, TheNameKeepsItsCase) {
  Games();
  OpenGames();
  // Found ignoring case; the files are named as asked and found on the host ignoring case.
  ASSERT_TRUE(OpenDirectory("games", CurrentDirectory));
  // The name asked for goes into the file name, not the spelling GAMES that the index holds.
  EXPECT_EQ(CurrentDirectory.TreeFile.File.Name, "C:\\FILES\\games.SL2");
  // The pair on the host is GAMES in capitals. A lower-case description file would mean that the
  // existing one was missed and a second one created beside it.
  EXPECT_FALSE(test::FileExists(dir.File("c/FILES/games.EDF")));
}

TEST_F(DirectoryTest, AMissingDescriptionFileIsCreatedEmpty) {
  Games();
  description.Directories[0].WriteDesc = false;
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  test::ByteVector expected = {0x0A, 0, 0, 1, 0x8C, 0, 0, 0, 0, 0, 0, 0};
  // The twelve bytes above are followed by 128 zeros, which makes a file of 140 bytes.
  expected.resize(140, 0);
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Desc()), expected);
  EXPECT_TRUE(CurrentDirectory.DescFile.IsOpen);
}

TEST_F(DirectoryTest, AnExistingDescriptionFileIsLeftAlone) {
  Games();
  OpenGames();
  // Written after the install, so it takes the place of the fixture's own file. Comparing all 300
  // bytes shows a header rewritten in place as well as a file made anew.
  test::WriteWholeFile(Desc(), test::ByteVector(300, 0x55));
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Desc()), test::ByteVector(300, 0x55));
}

TEST_F(DirectoryTest, ADescriptionFileThatCannotBeMadeDoesNotCount) {
  Games();
  description.Directories[0].WriteDesc = false;
  OpenGames();
  FaultInjectingFiles files;
  // Both kinds of create have to fail, or the file could still come into being through the other
  // one.
  files.Fail(FileOp::Create, 1, 5, "GAMES.EDF", true);
  files.Fail(FileOp::CreateUnnamed, 1, 5, "GAMES.EDF", true);
  // The tree file alone decides the result; without a description file the directory still counts
  // as opened, and only IsOpen tells the difference.
  EXPECT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_FALSE(CurrentDirectory.DescFile.IsOpen);
  EXPECT_FALSE(test::FileExists(Desc()));
}

TEST_F(DirectoryTest, AMissingTreeFileIsFalseAndCreatesNothing) {
  Games();
  description.Directories[0].WriteTree = false;
  description.Directories[0].WriteDesc = false;
  // With neither file written, nothing else makes this host directory. Without it the open would
  // fail with kPathNotFound, as WhyTheTreeFileWasNotOpenedIsKept shows, and not with
  // kFileNotFound.
  dir.MakeDirectory("c/FILES");
  OpenGames();
  EXPECT_FALSE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(LastIoError, kFileNotFound);
  EXPECT_FALSE(CurrentDirectory.TreeFile.IsOpen);
  // The description file is not created for a directory whose tree file is missing, although it
  // would be if the tree file were there.
  EXPECT_FALSE(test::FileExists(Desc()));
}

TEST_F(DirectoryTest, AnUnknownDirectoryIsFalse) {
  Games();
  OpenGames();
  EXPECT_FALSE(OpenDirectory("NOSUCH", CurrentDirectory));
  EXPECT_EQ(LastDirectoryFailure.What, DirectoryMiss::kNotInIndex);
  EXPECT_EQ(DirectoryFailureWords(LastDirectoryFailure), "no area of its name is in the index");
}

// Why a directory was left out is kept until the next open, and told in words.
TEST_F(DirectoryTest, WhyTheTreeFileWasNotOpenedIsKept) {
  // One catalogue stays open throughout while the host changes under it: no directory, an empty
  // directory, a directory in the file's place, no drive, and at last a real tree file. Each open
  // has to replace the reason left by the one before.
  Games();
  description.Directories[0].WriteTree = false;
  description.Directories[0].WriteDesc = false;
  OpenGames();
  const std::string tree = "C:\\FILES\\GAMES.SL2";
  EXPECT_FALSE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(LastDirectoryFailure.What, DirectoryMiss::kTreeFile);
  EXPECT_EQ(LastDirectoryFailure.Code, kPathNotFound);
  EXPECT_EQ(LastDirectoryFailure.TreeFile, tree);
  // The words give the DOS name first and then the host path it leads to in parentheses.
  const std::string host = " (" + dir.File("c/FILES/GAMES.SL2") + "): ";
  EXPECT_EQ(DirectoryFailureWords(LastDirectoryFailure),
            "its tree file " + tree + host + "no directory " + dir.File("c/FILES"));

  dir.MakeDirectory("c/FILES");
  EXPECT_FALSE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(LastDirectoryFailure.Code, kFileNotFound);
  EXPECT_EQ(DirectoryFailureWords(LastDirectoryFailure),
            "its tree file " + tree + host + "file not found");

  // A host directory bearing the tree file's name exists but cannot be opened as a file, which
  // gives a third code.
  dir.MakeDirectory("c/FILES/GAMES.SL2");
  EXPECT_FALSE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(LastDirectoryFailure.Code, kAccessDenied);
  EXPECT_EQ(DirectoryFailureWords(LastDirectoryFailure),
            "its tree file " + tree + host + "is a directory");

  {
    // Takes the drive mapping away for this block only; the last open below needs it back. With no
    // mapping there is no host path, so the words have none in parentheses.
    ScopedEnv unmapped("ROSTRAM_DRIVE_C", nullptr);
    EXPECT_FALSE(OpenDirectory("GAMES", CurrentDirectory));
    EXPECT_EQ(DirectoryFailureWords(LastDirectoryFailure),
              "its tree file " + tree +
                  ": drive C: is not mapped; set ROSTRAM_DRIVE_C to its "
                  "directory");
  }

  // The directory made above has to go before a file can take its name. The tree is written by
  // hand here because WriteTree kept the install from doing it.
  std::filesystem::remove(dir.File("c/FILES/GAMES.SL2"));
  test::WriteDirectoryTree(dir.File("c/FILES/GAMES.SL2"), description.Directories[0].Tree);
  EXPECT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  // A successful open clears the reason, so a stale one cannot be taken for a new failure.
  EXPECT_EQ(LastDirectoryFailure.What, DirectoryMiss::kNone);
}

// The files of one directory on a read-only medium: an open that would write them is refused
// with 5 (EROFS, EACCES), one for reading alone goes through, or is refused too where even
// reading is denied. Whatever would change a file is counted.
class ReadOnlyMedium : public ForwardingFileService {
 public:
  ReadOnlyMedium(std::string name, bool readable)
      : ForwardingFileService(PosixFiles()), name_(std::move(name)), readable_(readable) {
    SetFileService(this);
  }
  ~ReadOnlyMedium() override { SetFileService(nullptr); }
  DosCode Open(DosFile& f, std::uint8_t mode) override {
    const bool here = f.Name.find(name_) != std::string::npos;
    if (here && ((mode & 0x03) != kOpenReadOnly || !readable_)) return kAccessDenied;
    return inner_.Open(f, mode);
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    ++Changes;
    return inner_.Write(f, b, n, put);
  }
  DosCode Create(DosFile& f) override {
    ++Changes;
    return inner_.Create(f);
  }
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    ++Changes;
    return inner_.CreateUnnamed(f, name, naming);
  }
  int Changes = 0;

 private:
  std::string name_;
  bool readable_;
};

// A tree file that may only be read is read alone and its directory listed; nothing is written
// beside it, not even a missing description file. One that may not even be read is left out.
TEST_F(DirectoryTest, ATreeFileThatMayOnlyBeReadIsReadAlone) {
  struct {
    const char* What;
    bool Readable;
    bool DescThere;
    bool Opened;
    DosCode DescOpen;
  } rows[] = {
      {"read-only, its description file there", true, true, true, kDosOk},
      {"read-only, its description file missing", true, false, true, kFileNotFound},
      {"not even readable", false, true, false, kDosOk},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    Games({test::File("DOOM.ZIP", "Doom", 80)});
    description.Directories[0].WriteDesc = row.DescThere;
    OpenGames();
    const test::ByteVector tree = test::ReadWholeFile<test::ByteVector>(Tree());
    {
      ReadOnlyMedium medium("GAMES.", row.Readable);
      ASSERT_EQ(OpenDirectory("GAMES", CurrentDirectory), row.Opened);
      EXPECT_EQ(medium.Changes, 0);
      if (row.Opened) {
        EXPECT_TRUE(CurrentDirectory.ReadOnly);
        EXPECT_EQ(TreeCount(CurrentDirectory.TreeFile), 1);
        EXPECT_EQ(LastDescriptionOpen, row.DescOpen);
        EXPECT_EQ(CurrentDirectory.DescFile.IsOpen, row.DescThere);
      } else {
        EXPECT_EQ(LastDirectoryFailure.Code, kAccessDenied);
      }
      CloseDirectory(CurrentDirectory);
    }
    EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Tree()), tree);
    EXPECT_EQ(test::FileExists(Desc()), row.DescThere);
    // The same files, writable again: read and written as before.
    ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
    EXPECT_FALSE(CurrentDirectory.ReadOnly);
    EXPECT_TRUE(test::FileExists(Desc()));
    CloseDirectory(CurrentDirectory);
    CloseCatalogue(kFileDirs);
    std::error_code e;
    std::filesystem::remove(Desc(), e);
  }
}

TEST_F(DirectoryTest, OpeningASecondDirectoryClosesTheFirst) {
  Games();
  test::DirectoryInstall util;
  util.Area = test::Area("UTIL", "C:\\FILES\\", "Utilities");
  description.Directories.push_back(util);
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  // Made after the first open, so what it counts belongs to the change from GAMES to UTIL.
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenDirectory("UTIL", CurrentDirectory));
  EXPECT_EQ(CurrentDirectory.TreeFile.File.Name, "C:\\FILES\\UTIL.SL2");
  // Each file of the old pair is closed exactly once: zero would leak it, two would close it again
  // after it was given up.
  EXPECT_EQ(files.Calls(FileOp::Close, "GAMES.SL2"), 1);
  EXPECT_EQ(files.Calls(FileOp::Close, "GAMES.EDF"), 1);
  EXPECT_EQ(files.Calls(FileOp::Close, "UTIL"), 0);
}

TEST_F(DirectoryTest, TheHeaderBlockRefreshesTheDirectorysAttributes) {
  Games();
  // The index starts with 1 and the tree file with 0x21, so finding 0x21 in the cache at the end
  // proves that it came from the tree file.
  description.Directories[0].Area.Attr = 1;
  description.Directories[0].Tree.Attr = 0x21;
  description.Directories[0].Tree.AttrSet = {8, 0, 0, 1};
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  EXPECT_EQ(CurrentDirectory.DirHeader[12], 0x21);
  EXPECT_TRUE(Catalogues[kFileDirs].Changed);
  // The cache file is read back only after the close, so the test covers what reached the disk and
  // not just what memory holds.
  CloseCatalogue(kFileDirs);
  std::vector<test::IndexEntryDescription> cache = test::ReadIndexCache(layout.FileDirCache);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0].Attr, 0x21);
  EXPECT_EQ(cache[0].AttrSet, (test::FlagSet{8, 0, 0, 1}));
}

// The FileHeader and the header block behind it come in one read of the tree file.
TEST_F(DirectoryTest, TheTreeFileIsReadOnceOnOpening) {
  Games({test::File("DOOM.ZIP", "Doom", 80)});
  description.Directories[0].Tree.Attr = 0x21;
  OpenGames();
  FaultInjectingFiles files;
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  // Counted from just before the open. A second read, for the header block on its own, would make
  // this 2.
  EXPECT_EQ(files.Calls(FileOp::Read, "GAMES.SL2"), 1);
  EXPECT_EQ(CurrentDirectory.TreeFile.RecordSize, 256);
  // The 256-byte header block plus the 12 bytes of the FileHeader ahead of it.
  EXPECT_EQ(CurrentDirectory.TreeFile.DataOffset, 268);
  EXPECT_EQ(CurrentDirectory.DirHeader[0], 1);  // the root
  EXPECT_EQ(CurrentDirectory.DirHeader[12], 0x21);
}

TEST_F(DirectoryTest, ATreeFileShorterThanItsHeaderBlockStopsWithTheReadError) {
  Games();
  OpenGames();
  test::ByteVector shortFile = test::ReadWholeFile<test::ByteVector>(Tree());
  // 200 bytes lie between 12 and 268: the FileHeader is whole, but the header block behind it
  // breaks off 68 bytes early.
  shortFile.resize(200);
  test::WriteWholeFile(Tree(), shortFile);
  // A short header block does not make OpenDirectory return false like a missing file; it stops
  // the program, and StopOf hands that stop back to the test.
  ProgramStop stop = StopOf([] { OpenDirectory("GAMES", CurrentDirectory); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_NE(console.Text().find("READ Error 100 on file C:\\FILES\\GAMES.SL2"), std::string::npos);
}

TEST_F(DirectoryTest, ThePairLeftOpenIsClosedAtTheEnd) {
  Games();
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  // The test closes nothing itself, so the exit chain has to do it.
  RunExitChain(ProgramStop{});
  EXPECT_FALSE(CurrentDirectory.TreeFile.IsOpen);
  EXPECT_FALSE(CurrentDirectory.DescFile.IsOpen);
  CloseDirectory(CurrentDirectory);  // harmless on closed files
}

// --- FileEntry -------------------------------------------------------------------------------

TEST_F(DirectoryTest, EntriesAreReadFieldByField) {
  test::FileEntryDescription full =
      test::File("ABCDEFGH.ZIP", std::string(163, 'd'), 1234, {98, 7, 5}, 77);
  Games({full, test::File("A.TXT", "Short")});
  // In name order A.TXT comes before ABCDEFGH.ZIP, because a full stop sorts before B. The chain
  // therefore starts at A.TXT, though it was listed second, and its right link leads to record 1,
  // the long entry.
  description.Directories[0].Tree.Tree.Kind = test::Shape::ChainRight;
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  FileEntry e{};
  ReadFileEntry(DirectoryRoot(), e);
  EXPECT_EQ(EntryFileName(e), "A.TXT");
  EXPECT_EQ(EntryDescription(e), "Short");
  EXPECT_EQ(EntryLeft(e), 0);
  EXPECT_EQ(EntryRight(e), 1);
  ReadFileEntry(EntryRight(e), e);
  // A 12-character name fills bytes 17 to 29; the description still starts at 30.
  EXPECT_EQ(EntryFileName(e), "ABCDEFGH.ZIP");
  EXPECT_EQ(EntryDescription(e), std::string(163, 'd'));
  EXPECT_EQ(EntrySize(e), 1234);
  PackedDate d = EntryDate(e);
  EXPECT_EQ(d.Year, 98);
  EXPECT_EQ(d.Second, 7);
  EXPECT_EQ(d.Third, 5);
  EXPECT_EQ(EntryDownloads(e), 77);
}

TEST_F(DirectoryTest, TextsLongerThanTheirRoomAreCut) {
  test::FileEntryDescription f = test::File("LONGNAME.ZIP", std::string(163, 'x'));
  // Bytes 17 and 30 hold the lengths of the name and the description. They are patched to claim 40
  // and 255 characters where there is room for 12 and 163, so a reader trusting them would run on
  // into the fields behind.
  f.Patches = {{17, {40}}, {30, {255}}};
  Games({f});
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  FileEntry e{};
  ReadFileEntry(1, e);
  EXPECT_EQ(EntryFileName(e), "LONGNAME.ZIP");
  EXPECT_EQ(EntryDescription(e), std::string(163, 'x'));
}

struct RecordSizeCase {
  // Also becomes the end of the test's name, so it must be unique in the suite and made of letters
  // and digits only.
  const char* Label;
  std::uint16_t RecordSize;
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const RecordSizeCase& c, std::ostream* os) {
  *os << '"' << c.Label << '"';
}

class OddRecordSize : public DirectoryTest, public ::testing::WithParamInterface<RecordSizeCase> {};

TEST_P(OddRecordSize, IsReadSafely) {
  std::uint16_t size = GetParam().RecordSize;
  Games({test::File("ONE.ZIP", "First", 10, {1, 2, 3}, 4),
         test::File("TWO.ZIP", "Second", 20, {5, 6, 7}, 8)});
  description.Directories[0].Tree.RecordSize = size;
  description.Directories[0].Tree.Tree.Kind = test::Shape::ChainRight;
  OpenGames();
  ASSERT_TRUE(OpenDirectory("GAMES", CurrentDirectory));
  FileEntry e;
  // Filled with a value other than zero, so that a byte ReadFileEntry leaves unwritten shows up
  // instead of passing for a cleared one.
  e.fill(0xCC);
  // Where record 2 lies depends on the record size, so a reader that assumed 256 would land in the
  // wrong place for the other sizes.
  ReadFileEntry(2, e);
  EXPECT_EQ(EntryFileName(e), "TWO.ZIP");
  // Of the four sizes only 64 falls below this. Its name field, ending at byte 29, still fits,
  // which is why the name is checked for every size.
  if (size >= 211) {
    EXPECT_EQ(EntrySize(e), 20);
    EXPECT_EQ(EntryDownloads(e), 8);
  } else {
    // Fields beyond a short record read as zero, never as the bytes of another record.
    EXPECT_EQ(EntrySize(e), 0);
    EXPECT_EQ(EntryDownloads(e), 0);
    // For the 64-byte record this covers byte 64 up to the end of the entry; the first byte that
    // is not zero ends the test and its index is printed.
    for (std::size_t i = size; i < e.size(); ++i) ASSERT_EQ(e[i], 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddRecordSize,
                         ::testing::Values(RecordSizeCase{"Short", 64},
                                           RecordSizeCase{"Usual", 256},
                                           RecordSizeCase{"Long", 300},
                                           RecordSizeCase{"VeryLong", 4096}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --- Names from the area list -----------------------------------------------------------------

// An area whose Path or Name would lead outside drive C: (or, through a NUL, to another file).
// The tree file written where the names lead when taken as host paths holds three files; the
// one where they lead as DOS names, one.
struct HostileAreaCase {
  const char* Label;
  // A std::string rather than a char pointer, because one case carries a NUL in the middle.
  std::string Path;
  std::string Name;
  const char* Inside;  // the tree file the names mean, inside the test directory
};

void PrintTo(const HostileAreaCase& c, std::ostream* os) {
  *os << c.Label;
}

using namespace std::string_literals;

// Drive C: is deep/c, so that even two steps up stay inside the test directory.
const HostileAreaCase kHostileAreas[] = {
    {"DriveThenParent", "C:\\..\\outside\\", "EVIL", "deep/c/outside/EVIL.SL2"},
    {"RootThenParents", "\\..\\..\\outside\\", "EVIL", "deep/c/outside/EVIL.SL2"},
    {"ForwardSlashes", "C:/../outside/", "EVIL", "deep/c/outside/EVIL.SL2"},
    {"DeeperThanThePath", "C:\\FILES\\..\\..\\outside\\", "EVIL", "deep/c/outside/EVIL.SL2"},
    {"SlashesInTheName", "C:\\FILES\\", "../../EV", "deep/c/EV.SL2"},
    {"NulInThePath", "C:\\FILES\\SECRET.SL2\0"s, "GAMES", "deep/c/FILES/SECRET.SL2GAMES.SL2"},
};

class HostileArea : public DirectoryTest, public ::testing::WithParamInterface<HostileAreaCase> {};

TEST_P(HostileArea, ItsFilesStayOnTheDrive) {
  // For DriveThenParent the host reading of deep/c/../outside is deep/outside/EVIL.SL2. As a DOS
  // name the step up from the drive's root goes nowhere, which gives deep/c/outside/EVIL.SL2. The
  // test puts a tree file at both places and looks at which one is opened.
  const HostileAreaCase& c = GetParam();
  ScopedEnv deep("ROSTRAM_DRIVE_C", dir.File("deep/c").c_str());
  // The fixture must write under the same drive directory that the environment gives the program,
  // or the two would not meet.
  description.DriveC = dir.File("deep/c");
  test::DirectoryInstall d;
  d.Area = test::Area(c.Name, c.Path, "Hostile");
  d.Tree.Files = {test::File("A.ZIP"), test::File("B.ZIP"), test::File("C.ZIP")};
  // No description file exists at first, so one found later was created by OpenDirectory, and its
  // place shows where the name led.
  d.WriteDesc = false;
  description.Directories = {d};
  Install();
  // What the fixture wrote is where a host path would lead (an open stops at the NUL).
  const std::string outsideTree = layout.TreeFiles[0].c_str();
  const std::string outsideDesc = layout.DescFiles[0].c_str();
  const test::ByteVector outsideBytes = test::ReadWholeFile<test::ByteVector>(outsideTree);
  ASSERT_NE(outsideTree, dir.File(c.Inside));  // the case shows something
  test::DirectoryTreeDescription inside;
  inside.Files = {test::File("INSIDE.ZIP")};
  const std::string insideTree = dir.File(c.Inside);
  // Cuts off the file name, leaving the directories that must exist before the tree can be
  // written.
  test::MakeDirectories(insideTree.substr(0, insideTree.rfind('/')));
  test::WriteDirectoryTree(insideTree, inside);
  ASSERT_TRUE(OpenCatalogue(kFileDirs, ""));

  ASSERT_TRUE(OpenDirectory(c.Name, CurrentDirectory));

  // One entry means the inside tree was opened; the outside one would give three.
  EXPECT_EQ(TreeCount(CurrentDirectory.TreeFile), 1);
  // Error lines name the file as the area list composes it, without what follows a NUL.
  EXPECT_EQ(CurrentDirectory.TreeFile.File.Name,
            std::string(c.Path.c_str()) + std::string(c.Name) + ".SL2");
  std::string insideDesc = insideTree;
  // Swaps the last four characters, which are .SL2 in every case's Inside path.
  insideDesc.replace(insideDesc.size() - 4, 4, ".EDF");
  EXPECT_TRUE(test::FileExists(insideDesc));
  // Closed before the comparison, so that anything written on closing would be noticed too.
  CloseDirectory(CurrentDirectory);
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(outsideTree), outsideBytes);
  // In NulInThePath both names are cut at the NUL and become the same SECRET.SL2, which the
  // fixture wrote as the tree file. Expecting it to be absent would then be wrong.
  if (outsideDesc != outsideTree) {
    EXPECT_FALSE(test::FileExists(outsideDesc));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArea, ::testing::ValuesIn(kHostileAreas),
                         [](const auto& info) { return std::string(info.param.Label); });

// --- Slot groups -----------------------------------------------------------------------------

TEST_F(CatalogueTest, TheSlotGroupsStartClosedAndCloseWhatIsOpenAtTheEnd) {
  for (const RecordFile& rf : SlotGroupA) EXPECT_FALSE(rf.IsOpen);
  for (const RecordFile& rf : SlotGroupB) EXPECT_FALSE(rf.IsOpen);
  test::WriteDescriptionFile(dir.File("slot.dat"));
  // One slot of each group is opened on the same file, so the exit chain has something to close in
  // both groups.
  AssignRecordFile(SlotGroupB[1], dir.File("slot.dat"));
  ASSERT_TRUE(OpenRecordFile(SlotGroupB[1]));
  AssignRecordFile(SlotGroupA[1], dir.File("slot.dat"));
  ASSERT_TRUE(OpenRecordFile(SlotGroupA[1]));
  RunExitChain(ProgramStop{});
  EXPECT_FALSE(SlotGroupB[1].IsOpen);
  EXPECT_FALSE(SlotGroupA[1].IsOpen);
  // Running the chain to its end also leaves no exit handler installed.
  EXPECT_EQ(CurrentExitHandler(), nullptr);
}

}  // namespace
}  // namespace rostram::test
