// rostram-mkbbs itself, and the sample BBS the Quick start runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/report_fixture.h"

namespace rostram::test {
namespace {

TEST_F(ReportRun, MkBbsHelpAndBadDescriptions) {
  ChildResult help = RunChild({kMkBbs, "--help"}, root_);
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_TRUE(Has(help.Output, "rostram-mkbbs DESCRIPTION DRIVE_C"));

  // Message is the start of what standard error must say after the program name; anything behind
  // it is not compared.
  struct Bad {
    std::string Description;
    std::string Message;
  };
  // Each description breaks one rule, and the line number, counted from 1, must be that of the
  // offending statement. The name in the third has 11 characters, the date in the fourth a month
  // 13, and the last links records in a directory that has no files.
  const Bad cases[] = {
      {"bbs X\nfrobnicate 3\n", "line 2: unknown statement 'frobnicate'"},
      {"file A.ZIP 1 1998-01-01 0 x\n", "line 1: statement outside a directory"},
      {"dir TOOLONGNAME C:\\X\\\n", "line 1: a directory name has at most 8 characters"},
      {"dir A C:\\X\\\n  file A.ZIP 1 1998-13-01 0 x\n", "line 2: not a date"},
      {"dir A C:\\X\\\n  shape sideways\n", "line 2: unknown tree shape 'sideways'"},
      {"dir A C:\\X\\\n  link 1 left 2\n", "line 2: no such record"},
  };
  // Every bad description ends with exit code 2, and the same file is overwritten for each case.
  for (const Bad& c : cases) {
    test::WriteWholeFile(root_ + "/bad.txt", c.Description);
    ChildResult r = RunChild({kMkBbs, root_ + "/bad.txt", driveC_}, root_);
    EXPECT_EQ(r.ExitCode, 2) << c.Description;
    EXPECT_TRUE(Has(r.Error, "rostram-mkbbs: " + c.Message)) << r.Error;
  }
}

TEST_F(ReportRun, SyntheticBbsOfEveryShape) {
  // 1001 files over 4 directories leave one over: 250 in each and a 251st in one of them, hence
  // the lower bound of 250 below.
  ASSERT_NO_FATAL_FAILURE(
      MkBbs({"--synthetic", driveC_, "--dirs", "4", "--files", "1001", "--shape", "mixed"}));
  ChildResult r = Rostram();
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::string list = test::ReadWholeFile(List());
  EXPECT_TRUE(Has(list, "Total files on Synthetic BBS = 1001\r\n"));
  auto sections = ListedFiles(list);
  ASSERT_EQ(sections.size(), 4u);
  for (const auto& [name, files] : sections) {
    EXPECT_GE(files.size(), 250u);
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    // In a sorted list equal names stand side by side, so finding no equal neighbours means that
    // no file is listed twice.
    EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end());
  }
}

// The sample BBS of the Quick start, run as scripts/sample runs it.
TEST_F(ReportRun, SampleBbs) {
  ASSERT_NO_FATAL_FAILURE(
      MkBbs({std::string(ROSTRAM_SOURCE_DIR) + "/sample/sample-bbs.txt", driveC_}));
  // The run starts in LISTS, below the directory that holds the configuration, so it needs ZIVAV
  // to find it. The list is written to LISTS.
  ChildResult r = Rostram({"GO"}, "C:\\SLBBS\\LISTS\\", {{"ZIVAV", "C:\\SLBBS"}});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Has(r.Output, "UPLOADS Directory not processed\n"));
  EXPECT_EQ(r.Error, "");
  std::string list = test::ReadWholeFile(Host("C:\\SLBBS\\LISTS\\filelist.txt"));
  EXPECT_TRUE(Has(list, "Files on Harbor Lights BBS as of "));
  EXPECT_TRUE(Has(list, "Total files on Harbor Lights BBS = 25\r\n"));
  // An excluded directory leaves no trace in the list, and its files are not among the 25.
  EXPECT_FALSE(Has(list, "UPLOADS"));
  // "Discription" is how the report spells the word, and the text must match it letter for letter.
  EXPECT_TRUE(Has(list,
                  "    Directory Name -> GAMES        File Count 7\r\n"
                  "    Discription    -> Shareware games\r\n"));
  EXPECT_TRUE(Has(list, "\r\nDOOM19S.ZIP  2337.1k   2-01-95   421   DOOM 1.9 shareware"));
  auto sections = ListedFiles(list);
  ASSERT_EQ(sections.size(), 5u);
  for (const auto& [name, files] : sections) {
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end())) << name;
  }
}

}  // namespace
}  // namespace rostram::test
