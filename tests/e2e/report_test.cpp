// The report end to end: the built rostram on installations written by rostram-mkbbs.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/report_fixture.h"

namespace rostram::test {
namespace {

// A failure shows the whole text looked in.
::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << part << "\" in:\n" << text;
}

// Ends inside the dir statement, so "file", "shape", "count" or "no-desc" lines appended to it
// belong to GAMES. It has to follow the general statements of kBbsTop, and a further "dir" line
// closes it.
const std::string kGamesDir =
    "dir GAMES C:\\SLBBS\\FILES\\GAMES\\\n"
    "  description Shareware games\n";

// Without a directory there is neither a stand-by line nor a word about bypass.dir: the console
// text is compared whole, so either one would fail here.
TEST_F(ReportRun, NoFileDirectoriesGivesHeaderAndZeroTotal) {
  MakeBbs(kBbsTop);
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kMade);
  EXPECT_EQ(r.Error, "");
  ExpectReport(List(), "Test BBS", {});
  EXPECT_TRUE(Contains(test::ReadWholeFile(List()), "Total files on Test BBS = 0\r\n"));
}

TEST_F(ReportRun, FooZipLineAndGamesSectionHead) {
  // Eight units make a kilobyte. The digit behind the point is the remainder in eighths, not a
  // decimal fraction: 987 = 123 * 8 + 3 gives 123.3k. The date goes in as year.month.day and comes
  // out as month-day-year, the day padded to two digits.
  MakeBbs(kBbsTop + kGamesDir + "  file FOO.ZIP 987u 98.7.5 12 Tools\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") + kMade);
  ExpectReport(List(), "Test BBS",
               {{"GAMES", 1, "Shareware games", {"FOO.ZIP       123.3k   7-05-98   12   Tools"}}});
  EXPECT_TRUE(Contains(test::ReadWholeFile(List()),
                       "\r\n    Directory Name -> GAMES        File Count 1\r\n"));
}

// A directory with an empty tree still gets its section, with a count of 0. One whose tree file is
// missing gets none (see MissingTreeFileIsLeftOut).
TEST_F(ReportRun, EmptyDirectoryHasItsSectionHeadAndNoLines) {
  MakeBbs(kBbsTop + kGamesDir);
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  ExpectReport(List(), "Test BBS", {{"GAMES", 0, "Shareware games", {}}});
}

// Widths of the kilobyte figure, the rest, names of every length, both ends of the count and
// an empty description.
TEST_F(ReportRun, LineWidthsAndFullKilobyteFigures) {
  // 7 units print as 0.7k though they are 0.875 KB, because the remainder is written as it is;
  // 80003 = 10000 * 8 + 3 gives 10000.3k. FILENAME.TXT ends in a blank to give it an empty
  // description, and its line still carries the three blanks that come before one. Year 100 is
  // printed with all three digits, not cut to 00.
  MakeBbs(kBbsTop + kGamesDir +
          "  file A 0u 98.7.5 0 Nothing in it\n"
          "  file B.ZIP 7u 98.7.5 1 Seven units\n"
          "  file C.ZIP 8u 98.7.5 22 One kilobyte\n"
          "  file D.ZIP 80003u 98.7.5 333 Five digits\n"
          "  file E.ZIP 262144u 98.7.5 4444 Thirty-two megabytes\n"
          "  file FILENAME.TXT 1000u 95.12.31 123456 \n"
          "  file G.ZIP 16u 100.1.1 7\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  ExpectReport(List(), "Test BBS",
               {{"GAMES",
                 7,
                 "Shareware games",
                 {
                     "A               0.0k   7-05-98   0   Nothing in it",
                     "B.ZIP           0.7k   7-05-98   1   Seven units",
                     "C.ZIP           1.0k   7-05-98   22   One kilobyte",
                     "D.ZIP        10000.3k   7-05-98   333   Five digits",
                     "E.ZIP        32768.0k   7-05-98   4444   Thirty-two megabytes",
                     "FILENAME.TXT  125.0k  12-31-95   123456   ",
                     "G.ZIP           2.0k   1-01-100   7   ",
                 }}});
}

// The slash style changes the order as well as the sign: day/month/year, so 98.7.5 becomes
// 5/07/98, where the default style gives 7-05-98. The day now goes unpadded and the month gets two
// digits. BAR.ZIP is described second and listed first, as the tree orders by name.
TEST_F(ReportRun, SlashDateStyle) {
  MakeBbs(kBbsTop + "date-style slash\n" + kGamesDir +
          "  file FOO.ZIP 987u 98.7.5 12 Tools\n"
          "  file BAR.ZIP 8u 95.12.31 0 Bar\n");
  ASSERT_EQ(Rostram().ExitCode, 0);
  ExpectReport(List(), "Test BBS",
               {{"GAMES",
                 2,
                 "Shareware games",
                 {"BAR.ZIP         1.0k  31/12/95   0   Bar",
                  "FOO.ZIP       123.3k   5/07/98   12   Tools"}}});
}

// The same five files as a balanced tree, a chain to the right (added in name order) and a
// chain to the left (added in reverse): always listed in name order.
TEST_F(ReportRun, EveryTreeShapeListsInNameOrder) {
  // The download count of each file is its letter's place in the alphabet and its description the
  // same letter in lower case, so a line that mixes up two records shows.
  std::string files =
      "  file EEE.ZIP 8u 98.7.5 5 e\n"
      "  file BBB.ZIP 8u 98.7.5 2 b\n"
      "  file AAA.ZIP 8u 98.7.5 1 a\n"
      "  file DDD.ZIP 8u 98.7.5 4 d\n"
      "  file CCC.ZIP 8u 98.7.5 3 c\n";
  // The three directories share one path and the same file names. Each has a tree file named after
  // the directory, so they do not collide.
  MakeBbs(kBbsTop + "dir LEFT C:\\FILES\\\n shape left\n" + files +
          "dir RIGHT C:\\FILES\\\n shape right\n" + files +
          "dir ROUND C:\\FILES\\\n shape balanced\n" + files + "dir SINGLE C:\\FILES\\\n" +
          "  file ONLY.ZIP 8u 98.7.5 9 alone\n");
  ASSERT_EQ(Rostram().ExitCode, 0);
  std::vector<std::string> sorted;
  // Builds the expected line from the letter: 'C' gives CCC.ZIP, count 'C' - 'A' + 1 = 3 and
  // description "c". All three shapes are compared with this one list.
  for (char c : std::string("ABCDE")) {
    std::string n(3, c);
    sorted.push_back(n + ".ZIP         1.0k   7-05-98   " + std::to_string(c - 'A' + 1) + "   " +
                     std::string(1, static_cast<char>(c - 'A' + 'a')));
  }
  ExpectReport(List(), "Test BBS",
               {{"LEFT", 5, "", sorted},
                {"RIGHT", 5, "", sorted},
                {"ROUND", 5, "", sorted},
                {"SINGLE", 1, "", {"ONLY.ZIP        1.0k   7-05-98   9   alone"}}});
}

// The totals count each written directory's EntryCount, not the lines written.
TEST_F(ReportRun, CountsComeFromTheTreeHeader) {
  // 40000 does not fit a signed 16-bit number, and the sum 70000 does not fit an unsigned one
  // either, so a narrow counter would show in the section head or in the total. GAMES has one file
  // and MORE none, yet both report the count set here.
  MakeBbs(kBbsTop + kGamesDir + "  count 40000\n  file FOO.ZIP 987u 98.7.5 12 Tools\n" +
          "dir MORE C:\\FILES\\\n  count 30000\n");
  ASSERT_EQ(Rostram().ExitCode, 0);
  ExpectReport(
      List(), "Test BBS",
      {{"GAMES", 40000, "Shareware games", {"FOO.ZIP       123.3k   7-05-98   12   Tools"}},
       {"MORE", 30000, "", {}}});
  EXPECT_TRUE(Contains(test::ReadWholeFile(List()), "Total files on Test BBS = 70000\r\n"));
}

// Ordinals go past 32767: the directories behind the first 32767 are written too.
TEST_F(ReportRun, MoreThan32767Directories) {
  std::string bbs = kBbsTop;
  // Room for eight characters and the closing null; "D%05d" gives six characters for the numbers
  // used here.
  char name[9];
  for (int i = 1; i <= 32769; ++i) {
    std::snprintf(name, sizeof name, "D%05d", i);
    bbs += "dir " + std::string(name) + " C:\\FILES\\\n";
    // Directories 1 to 32767 have no tree file, so they are left out of the report and the
    // expected text stays short. D32768 and D32769 keep theirs and lie just past the largest
    // signed 16-bit number.
    if (i < 32768) bbs += "  no-tree\n  no-desc\n";
  }
  // Goes to D32769, the last directory opened by the loop.
  bbs += "  file FAR.ZIP 8u 98.7.5 1 Far out\n";
  MakeBbs(bbs);
  ASSERT_EQ(Rostram().ExitCode, 0);
  ExpectReport(
      List(), "Test BBS",
      {{"D32768", 0, "", {}}, {"D32769", 1, "", {"FAR.ZIP         1.0k   7-05-98   1   Far out"}}});
}

// What a normal run leaves on disk: the list, the index cache, a description file made where
// one was missing, NODES.SL2 grown to a record per node; CONFIG.SL2 unchanged, nothing else.
TEST_F(ReportRun, SideEffectsOnDisk) {
  MakeBbs(kBbsTop + "nodes 2\nnode-records 1\n" + kGamesDir + "  no-desc\n" +
          "  file FOO.ZIP 987u 98.7.5 12 Tools\n");
  // Both are taken before the run: the bytes of CONFIG.SL2 to show that it is not rewritten, the
  // file names to show what was added.
  test::ByteVector config = test::ReadWholeFile<test::ByteVector>(Host("C:\\SLBBS\\CONFIG.SL2"));
  std::vector<std::string> before = EntriesUnder(driveC_);
  ASSERT_EQ(Rostram().ExitCode, 0);

  // NODES.SL2 is not among the additions because it stands there already; only its length changes.
  // The names are sorted again because the two vectors are compared element by element.
  std::vector<std::string> expected = before;
  expected.push_back("SLBBS/DATA/FILEDIR.SQX");
  expected.push_back("SLBBS/FILES/GAMES/GAMES.EDF");
  expected.push_back("SLBBS/filelist.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(EntriesUnder(driveC_), expected);

  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Host("C:\\SLBBS\\CONFIG.SL2")), config);
  // Two nodes at 192 bytes a record make 384. The file began with one record, so the second half
  // is what the run added.
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Host("C:\\SLBBS\\NODES.SL2")),
            test::ByteVector(384, 0));
  // The new description file is compared byte for byte: 140 bytes, all zero but the three set
  // here.
  test::ByteVector edf(140, 0);
  edf[0] = 10;
  edf[3] = 1;
  edf[4] = 140;
  EXPECT_EQ(test::ReadWholeFile<test::ByteVector>(Host("C:\\SLBBS\\FILES\\GAMES\\GAMES.EDF")), edf);
  auto cache = test::ReadIndexCache(Host("C:\\SLBBS\\DATA\\FILEDIR.SQX"));
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0].Name, "GAMES");
}

// --- bypass.dir ------------------------------------------------------------------------------

class BypassRun : public ReportRun {
 protected:
  // The base SetUp comes first, as it makes the directory of drive C: that the installation is
  // written into. The third directory is stored in small letters on purpose, for
  // SmallLettersInTheLineOnly.
  void SetUp() override {
    ReportRun::SetUp();
    MakeBbs(kBbsTop + "dir BETA C:\\FILES\\\n  file B.ZIP 8u 98.7.5 1 b\n" +
            "dir DELTA C:\\FILES\\\n  file D.ZIP 8u 98.7.5 1 d\n" +
            "dir games C:\\FILES\\\n  file G.ZIP 8u 98.7.5 1 g\n");
  }
  // Writes the bytes as given, so each test chooses its own line ends, and puts the file in the
  // directory Rostram() runs in by default. A second call replaces the first list.
  void Bypass(const std::string& bytes) {
    test::WriteWholeFile(Host("C:\\SLBBS\\bypass.dir"), bytes);
  }

  // The section each directory leaves when it is not excluded. A test passes ExpectReport those
  // that must survive, in name order, and an excluded one is missing with its whole head.
  Section Beta() const { return {"BETA", 1, "", {"B.ZIP           1.0k   7-05-98   1   b"}}; }
  Section Delta() const { return {"DELTA", 1, "", {"D.ZIP           1.0k   7-05-98   1   d"}}; }
  Section Games() const { return {"games", 1, "", {"G.ZIP           1.0k   7-05-98   1   g"}}; }
};

// bypass.dir is looked for again for each directory, so its absence is told three times, and a
// missing file excludes nothing.
TEST_F(BypassRun, MissingFileIsToldForEveryDirectory) {
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("BETA") + kStandBy +
                          kNoBypass + Processing("DELTA") + kStandBy + kNoBypass +
                          Processing("games") + kMade);
}

// While BETA is processed only ALPHA is shown; while DELTA is, all three are.
TEST_F(BypassRun, AlphaBetaGamma) {
  Bypass("ALPHA\r\nBETA\r\nGAMMA\r\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  const std::string all =
      "ALPHA Directory not processed\nBETA Directory not processed\n"
      "GAMMA Directory not processed\n";
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + "ALPHA Directory not processed\n" + kStandBy +
                          all + Processing("DELTA") + kStandBy + all + Processing("games") + kMade);
  ExpectReport(List(), "Test BBS", {Delta(), Games()});
}

// Only the line is upper-cased: "delta" excludes DELTA, while a directory stored as "games"
// can never be excluded, whatever the line says.
TEST_F(BypassRun, SmallLettersInTheLineOnly) {
  // For DELTA the first line already matches, so nothing is shown between its stand-by line and
  // the next one. "games" becomes GAMES, which differs from the stored "games"; that is why GAMES
  // is shown twice and the directory is still listed.
  Bypass("delta\ngames\nGAMES\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy +
                          "DELTA Directory not processed\nGAMES Directory not processed\n"
                          "GAMES Directory not processed\n" +
                          Processing("BETA") + kStandBy + kStandBy +
                          "DELTA Directory not processed\nGAMES Directory not processed\n"
                          "GAMES Directory not processed\n" +
                          Processing("games") + kMade);
  ExpectReport(List(), "Test BBS", {Beta(), Games()});
}

// The line end is cut off but the blank is kept, and "BETA " is not BETA. The message therefore
// has two blanks: the one from the line and its own.
TEST_F(BypassRun, TrailingBlankDoesNotMatch) {
  Bypass("BETA \r\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(Contains(r.Output, "BETA  Directory not processed\n" + Processing("BETA")));
  ExpectReport(List(), "Test BBS", {Beta(), Delta(), Games()});
}

// Ten lines are read at most: a name on the eleventh is not looked at. Empty lines count
// among the ten and are never shown.
TEST_F(BypassRun, EleventhLineAndEmptyLines) {
  Bypass("\r\nONE\r\n\r\nTWO\r\n\r\n\r\n\r\n\r\n\r\n\r\nBETA\r\nDELTA\r\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  const std::string shown = "ONE Directory not processed\nTWO Directory not processed\n";
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + shown + Processing("BETA") + kStandBy + shown +
                          Processing("DELTA") + kStandBy + shown + Processing("games") + kMade);
  ExpectReport(List(), "Test BBS", {Beta(), Delta(), Games()});

  Bypass("\r\nONE\r\n\r\nTWO\r\n\r\n\r\n\r\n\r\n\r\nBETA\r\n");
  r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  ExpectReport(List(), "Test BBS", {Delta(), Games()});
}

// --- Configuration ---------------------------------------------------------------------------

TEST_F(ReportRun, MissingConfigurationLeavesTheListAlone) {
  MakeBbs(kBbsTop + kGamesDir);
  ASSERT_EQ(unlink(Host("C:\\SLBBS\\CONFIG.SL2").c_str()), 0);
  test::WriteWholeFile(List(), "the previous list\r\n");
  // Taken after the old list is written, so the comparison at the end covers it too: a failed
  // start must leave no index cache, no new list and no temporary file.
  std::vector<std::string> before = EntriesUnder(driveC_);
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, "Could not open CONFIG File!\n");
  EXPECT_EQ(test::ReadWholeFile(List()), "the previous list\r\n");
  EXPECT_EQ(EntriesUnder(driveC_), before);
}

TEST_F(ReportRun, ConfigurationOfTheWrongSizeStopsWithExitCode1) {
  // The two sizes lie one byte either side of 6858, so a check for a least size or a greatest size
  // alone would let one of them through. Each round writes the installation anew over the last
  // one.
  for (const char* size : {"6857", "6859"}) {
    MakeBbs(kBbsTop + "config-size " + size + "\n" + kGamesDir);
    ChildResult r = Rostram();
    EXPECT_EQ(r.ExitCode, 1) << size;
    EXPECT_EQ(r.Output, "Version mismatch -- Please run CONFIG program\n") << size;
    EXPECT_FALSE(test::FileExists(List())) << size;
  }
}

TEST_F(ReportRun, ConfigurationFoundThroughZivav) {
  // kBbsTop is left out because the work directory here is C:\LISTS\, apart from the configuration
  // in C:\SLBBS. ZIVAV names that directory without a closing backslash, and the list goes to the
  // work directory, not to the one ZIVAV names.
  MakeBbs("bbs Far Away BBS\nworkdir C:\\LISTS\\\n" + kGamesDir +
          "  file FOO.ZIP 987u 98.7.5 12 Tools\n");
  ChildResult r = Rostram({"GO"}, "C:\\LISTS\\", {{"ZIVAV", "C:\\SLBBS"}});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") + kMade);
  ExpectReport(Host("C:\\LISTS\\filelist.txt"), "Far Away BBS",
               {{"GAMES", 1, "Shareware games", {"FOO.ZIP       123.3k   7-05-98   12   Tools"}}});

  // The same start without the variable fails, which shows that the first run found CONFIG.SL2
  // through ZIVAV and not in some other way.
  r = Rostram({"GO"}, "C:\\LISTS\\");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, "Could not open CONFIG File!\n");
}

// --- Damaged or missing directory files ------------------------------------------------------

// A directory whose tree file is missing is left out silently; as the engine's last
// operation its failed open is reported at the end.
TEST_F(ReportRun, MissingTreeFileIsLeftOut) {
  // ZZZ has to come last: its failed open is reported only while no later engine operation has
  // succeeded. The output has no stand-by line for it, so the tree file is opened before
  // bypass.dir is looked at. Code 2 is the DOS error for a file not found, and the exit code stays
  // 0.
  MakeBbs(kBbsTop + "dir AAA C:\\FILES\\\n  file A.ZIP 8u 98.7.5 1 a\n" +
          "dir ZZZ C:\\FILES\\\n  no-tree\n  no-desc\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("AAA") + kMade +
                          "I/O Error Code = 2\n");
  ExpectReport(List(), "Test BBS", {{"AAA", 1, "", {"A.ZIP           1.0k   7-05-98   1   a"}}});
  // ZZZ has no description file either, and none is made for a directory that is left out, unlike
  // GAMES in SideEffectsOnDisk.
  EXPECT_FALSE(test::FileExists(Host("C:\\FILES\\ZZZ.EDF")));
}

TEST_F(ReportRun, LinkBeyondTheEndStopsAndKeepsThePreviousList) {
  // The tree holds two records, and the link sends B.ZIP's right branch to record 99. That read
  // fails in the middle of the section, after part of the new list has been produced, so the old
  // list survives only if the new one is not written straight over it.
  MakeBbs(kBbsTop + kGamesDir + "  shape right\n" +
          "  file A.ZIP 8u 98.7.5 1 a\n  file B.ZIP 8u 98.7.5 1 b\n  link 2 right 99\n");
  test::WriteWholeFile(List(), "the previous list\r\n");
  ChildResult r = Rostram();
  // An engine error during the run ends with 2; a configuration that cannot be used ends with 1.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Output,
            "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") +
                "READ Error 100 on file C:\\SLBBS\\FILES\\GAMES\\GAMES.SL2\n"
                "I/O Error Code = 100\n"
                "This error usually indicates that a data file is corrupt. If the error occured\n"
                "on a message subboard or file area, use the CONFIG program to repair the area.\n"
                "If it occured on the User or Alias file, run User/Balance. If you cannot\n"
                "resolve the problem, try restoring the affected files from your last backup.\n"
                "\n");
  EXPECT_EQ(test::ReadWholeFile(List()), "the previous list\r\n");
  std::vector<std::string> left = EntriesUnder(Host("C:\\SLBBS\\"));
  // A name without a slash stands directly in the work directory. A leftover part of the new list
  // would make it four.
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](const std::string& e) { return e.find('/') == std::string::npos; }),
            3)
      << "only CONFIG.SL2, NODES.SL2 and filelist.txt stand in the work directory";
}

// A link back to an entry already met is not followed: every entry is listed once and the
// console names the damaged file.
TEST_F(ReportRun, LinkBackToAnEntryAlreadyMet) {
  // The chain is record 1 (A) to 2 (B) to 3 (C). B's left link leads to B itself and C's right
  // link back to A. The walk goes left before it lists an entry, so it meets B's loop first and
  // reports record 2. The second loop, to record 1, is cut off as well but gets no message of its
  // own.
  MakeBbs(kBbsTop + kGamesDir + "  shape right\n" +
          "  file A.ZIP 8u 98.7.5 1 a\n  file B.ZIP 8u 98.7.5 2 b\n"
          "  file C.ZIP 8u 98.7.5 3 c\n  link 3 right 1\n  link 2 left 2\n" +
          "dir OTHER C:\\FILES\\\n  file O.ZIP 8u 98.7.5 4 o\n");
  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output,
            "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") +
                "Damaged tree in C:\\SLBBS\\FILES\\GAMES\\GAMES.SL2: a link leads back to "
                "record 2; that branch is left out\n" +
                kStandBy + kNoBypass + Processing("OTHER") + kMade);
  ExpectReport(
      List(), "Test BBS",
      {{"GAMES",
        3,
        "Shareware games",
        {"A.ZIP           1.0k   7-05-98   1   a", "B.ZIP           1.0k   7-05-98   2   b",
         "C.ZIP           1.0k   7-05-98   3   c"}},
       {"OTHER", 1, "", {"O.ZIP           1.0k   7-05-98   4   o"}}});
}

// File areas on a second drive (a CD-ROM, say) are reached through their own mapping; without
// it they are left out and standard error names the variable to set.
TEST_F(ReportRun, DirectoryOnAnotherDrive) {
  // rostram-mkbbs writes the CDROM files under C:\CD\, and MovePathToDrive then changes only the
  // drive letter in the directory list. The files stay where they are in the host's directory for
  // drive C:.
  MakeBbs(kBbsTop + "dir AAA C:\\FILES\\\n  file A.ZIP 8u 98.7.5 1 a\n" +
          "dir CDROM C:\\CD\\\n  file Z.ZIP 8u 98.7.5 2 z\n");
  // The BBS names the second directory on drive D:.
  MovePathToDrive("C:\\CD\\", 'D');

  ChildResult r = Rostram();
  EXPECT_EQ(r.ExitCode, 0);
  // Told when the drive is first refused, and again at the end among the areas left out.
  EXPECT_EQ(r.Error,
            "rostram: drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory\n"
            "rostram: area CDROM left out: its tree file D:\\CD\\CDROM.SL2: drive D: is not "
            "mapped; set ROSTRAM_DRIVE_D to its directory\n");
  // Code 3 is the DOS error for a path not found, where a missing file on a mapped drive gives 2.
  // CDROM sorts behind AAA, so its failed open is again the last operation.
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("AAA") + kMade +
                          "I/O Error Code = 3\n");
  const Section aaa{"AAA", 1, "", {"A.ZIP           1.0k   7-05-98   1   a"}};
  ExpectReport(List(), "Test BBS", {aaa});

  // Drive D: is mapped to the same host directory as C:, so D:\CD\CDROM.SL2 leads to the files
  // written above. Once the area is reached, nothing is left on standard error.
  r = Rostram({"GO"}, "C:\\SLBBS\\", {{"ROSTRAM_DRIVE_D", driveC_}});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Error, "");
  ExpectReport(List(), "Test BBS",
               {aaa, {"CDROM", 1, "", {"Z.ZIP           1.0k   7-05-98   2   z"}}});
}

// --- Start word, repeated runs, links ---------------------------------------------------------

TEST_F(ReportRun, StartWords) {
  MakeBbs(kBbsTop + kGamesDir + "  file FOO.ZIP 987u 98.7.5 12 Tools\n");
  const std::vector<Section> games = {
      {"GAMES", 1, "Shareware games", {"FOO.ZIP       123.3k   7-05-98   12   Tools"}}};

  // All capitals or all small letters start the program; a mixture does not. The refusal comes
  // before any work, so neither the list nor the index cache exists afterwards. The next run
  // depends on that: its "Please wait" shows that the cache is being built.
  ChildResult r = Rostram({"Go"});
  EXPECT_EQ(r.ExitCode, 64);
  EXPECT_EQ(r.Error, "rostram: \"Go\" is not GO; nothing was listed\n");
  EXPECT_TRUE(Contains(r.Output, "'ROSTRAM GO'  will start program\n"));
  EXPECT_FALSE(test::FileExists(List()));
  EXPECT_FALSE(test::FileExists(Host("C:\\SLBBS\\DATA\\FILEDIR.SQX")));

  r = Rostram({"go"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") + kMade);
  ExpectReport(List(), "Test BBS", games);

  // Without this the list of the run before would satisfy the last check even if the third run
  // wrote nothing.
  ASSERT_EQ(unlink(List().c_str()), 0);
  // A further word after GO is ignored. "Please wait" is missing now because the index cache from
  // the second run is loaded instead of built.
  r = Rostram({"GO", "NOW"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, kStandBy + kNoBypass + Processing("GAMES") + kMade) << "cache loaded";
  ExpectReport(List(), "Test BBS", games);
}

TEST_F(ReportRun, SecondRunReplacesTheList) {
  MakeBbs(kBbsTop + kGamesDir + "  file FOO.ZIP 987u 98.7.5 12 Tools\n" +
          "  file BAR.ZIP 8u 98.7.5 1 Bar\n");
  ASSERT_EQ(Rostram().ExitCode, 0);
  // The second installation has fewer files, so its list is shorter and any rest of the first one
  // would show at the end.
  MakeBbs(kBbsTop + "dir NEWS C:\\FILES\\\n  file N.TXT 1u 98.7.5 0 News\n");
  // rostram-mkbbs leaves the old index cache in place. It still names GAMES, and a run loads a
  // cache it finds, so it has to go before the new directory can be seen.
  ASSERT_EQ(unlink(Host("C:\\SLBBS\\DATA\\FILEDIR.SQX").c_str()), 0);
  ASSERT_EQ(Rostram().ExitCode, 0);
  ExpectReport(List(), "Test BBS",
               {{"NEWS", 1, "", {"N.TXT           0.1k   7-05-98   0   News"}}});
}

// A list that is a symbolic link stays one: the file it points to is replaced.
TEST_F(ReportRun, ListThatIsASymbolicLink) {
  MakeBbs(kBbsTop + kGamesDir + "  file FOO.ZIP 987u 98.7.5 12 Tools\n");
  test::MakeDirectories(Host("C:\\PUBLIC\\"));
  test::WriteWholeFile(Host("C:\\PUBLIC\\ALLFILES.TXT"), "the previous list\r\n");
  // The relative target is resolved from the directory of the link, C:\SLBBS\, not from where the
  // test runs.
  ASSERT_EQ(symlink("../PUBLIC/ALLFILES.TXT", List().c_str()), 0);
  ASSERT_EQ(Rostram().ExitCode, 0);
  EXPECT_TRUE(IsSymlink(List()));
  ExpectReport(Host("C:\\PUBLIC\\ALLFILES.TXT"), "Test BBS",
               {{"GAMES", 1, "Shareware games", {"FOO.ZIP       123.3k   7-05-98   12   Tools"}}});
  // Nothing but the list may remain beside the target, so a temporary file left there would fail
  // here.
  EXPECT_EQ(EntriesUnder(Host("C:\\PUBLIC\\")), std::vector<std::string>{"ALLFILES.TXT"});
}

// A directory of a million files added in name order is a chain as deep as the directory. It
// lists completely, in a few megabytes.
TEST_F(ReportRun, MillionFileChainListsCompletelyInLittleMemory) {
  struct statvfs fs;
  // The product is formed in 64 bits because blocks times block size can pass 32. If statvfs
  // itself fails, the test runs anyway.
  if (statvfs(root_.c_str(), &fs) == 0 &&
      static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < (1ULL << 30)) {
    GTEST_SKIP() << "the tree file needs 250 MB and less than 1 GB is free in " << root_;
  }
  // An ASSERT inside MkBbs ends only MkBbs. This wrapper stops the test as well, instead of
  // running rostram on half an installation.
  ASSERT_NO_FATAL_FAILURE(
      MkBbs({"--synthetic", driveC_, "--dirs", "1", "--files", "1000000", "--shape", "left"}));
  ChildResult r = Rostram();
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("DIR00001") + kMade);
  std::string list = test::ReadWholeFile(List());
  // 17 fixed lines surround one line for each file, so a single entry lost or listed twice changes
  // the sum. The first and last names are then looked for at the start of a line.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 6 + 7 + 1000000 + 4);
  EXPECT_TRUE(Contains(list, "\r\nF0000000.ZIP "));
  EXPECT_TRUE(Contains(list, "\r\nF0999999.ZIP "));
  EXPECT_TRUE(Contains(list, "Total files on Synthetic BBS = 1000000\r\n"));
#if !defined(__SANITIZE_ADDRESS__)
  // 16 MB for a million entries is under 17 bytes each, so holding the names or whole records in
  // memory would break the limit. AddressSanitizer adds memory of its own, so the figure means
  // nothing in such a build.
  EXPECT_LT(r.MaxRssKb, 16 * 1024) << "peak resident memory, KB";
#endif
}

}  // namespace
}  // namespace rostram::test
