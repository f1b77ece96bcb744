// rostram-export end to end: the list of new files, the command line's answers, and a failed run
// that keeps every earlier output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "export/export_fixture.h"
#include "support/entries_under.h"

namespace rostram::test {
namespace {

// Runs rostram-export on small generated BBSes and checks the text it writes, its exit codes and
// its messages. A test has to make its BBS first, then runs Export and reads the result back
// through Out. Expected text is put together from SectionHead for an area's heading and ListLineOf
// for its rows. Those rows are cut from the list that Rostram writes, so both programs are held to
// one row format. The failure test compares what is there after a run with what stood before it.
const std::string kRule = std::string(69, '\xC4') + " ";

// The line filelist.txt shows for the file `name`, with its line end.
std::string ListLineOf(const std::string& list, const std::string& name) {
  // The CRLF before the name and the space after it make this match a whole name at the start of a
  // line, not part of a longer one.
  const std::size_t at = list.find("\r\n" + name + " ");
  // A missing name gives a readable text, so the caller's comparison fails and shows which file
  // had no line.
  if (at == std::string::npos) return "(no line for " + name + ")";
  // The length is counted from `at`, two before the start, and so takes in the closing CRLF: with
  // `at` 10 and the next CRLF at 50, 40 characters from 12 end at 51.
  return list.substr(at + 2, list.find("\r\n", at + 2) - at);
}

// Nothing here pads `label`; the caller passes it at its full width, as GAMES with seven spaces
// for 12 characters. The rows follow the last CRLF directly.
std::string SectionHead(const std::string& label, const std::string& description, int count) {
  return "\r\n" + kRule + "\r\n    Directory Name -> " + label + " File Count " +
         std::to_string(count) + "\r\n    Discription    -> " + description + "\r\n" + kRule +
         "\r\n   File         Size    Date    Dl   Discription\r\n" +
         [] {
           // 35 pairs make 70 characters, as wide as kRule's 69 and its space; the space after the
           // last hyphen is part of the line.
           std::string s;
           for (int i = 0; i < 35; ++i) s += "- ";
           return s;
         }() +
         "\r\n";
}

// Only DOOM, ZORK and ARJ are dated 1995 or later, so a start of 1995-01-01 leaves GAMES with two
// new files, UTILS with one and OLD with none.
const std::string kTwoAreas = kBbsTop +
                              "nodes 1\n"
                              "date-style dash\n"
                              "dir GAMES C:\\SLBBS\\FILES\\GAMES\\\n"
                              "  description Shareware games\n"
                              "  file DOOM.ZIP 1000 1995-02-01 4 Doom\n"
                              "  file KEEN.ZIP 500 1991-12-14 1 Keen\n"
                              "  file ZORK.ZIP 300 1996-05-01 2 Zork\n"
                              "dir UTILS C:\\SLBBS\\FILES\\UTILS\\\n"
                              "  description Tools\n"
                              "  file PKZ.EXE 2000 1993-02-01 3 PKZIP\n"
                              "  file ARJ.EXE 2500 1996-05-01 3 ARJ\n"
                              "dir OLD C:\\SLBBS\\FILES\\OLD\\\n"
                              "  description Nothing new\n"
                              "  file OLD.ZIP 10 1990-01-01 0 Old\n";

TEST_F(ExportRun, NewFilesAreListedAsTheListShowsThem) {
  ASSERT_NO_FATAL_FAILURE(MakeBbs(kTwoAreas));
  // The list has to exist before the comparison, as the expected rows are taken from it.
  ASSERT_EQ(Rostram().ExitCode, 0);
  const std::string list = ReadWholeFile(List());
  const ChildResult r = Export({"--new-files", "NEWFILES.TXT", "--since", "1995-01-01"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(r.Error, "");
  const std::string stars = std::string(69, '*') + " ";
  const std::string hyphens(69, '-');
  const std::string text = ReadWholeFile(Out("NEWFILES.TXT"));
  const std::string header =
      "\r\n" + stars + "\r\n              New files on Test BBS from 1/1/1995 to ";
  ASSERT_EQ(text.substr(0, header.size()), header);
  // What follows "to " in the header is left unchecked, and the comparison takes up again after
  // that line's CRLF.
  const std::string rest = text.substr(text.find("\r\n", header.size()) + 2);
  // ZORK of 1996 comes before DOOM of 1995, though kTwoAreas names DOOM first. OLD has nothing new
  // and must get no heading. The total is 2 + 1 = 3.
  EXPECT_EQ(rest, stars + "\r\n\r\n" + SectionHead("GAMES       ", "Shareware games", 2) +
                      ListLineOf(list, "ZORK.ZIP") + ListLineOf(list, "DOOM.ZIP") +
                      SectionHead("UTILS       ", "Tools", 1) + ListLineOf(list, "ARJ.EXE") +
                      "\r\n" + hyphens + "\r\n           New files on Test BBS = 3\r\n" + hyphens +
                      "\r\n");
}

// The date `days` before today's, as rostram-mkbbs takes it.
std::string DaysAgo(int days) {
  // A negative count gives a later day: -30 adds 30 * 86400 seconds. The cast makes the
  // multiplication run in time_t and not in int.
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Days far from the window's edges: a run that passes midnight classes them alike.
TEST_F(ExportRun, TheWindowIsTheLastDaysUpToToday) {
  ASSERT_NO_FATAL_FAILURE(MakeBbs(kBbsTop + "nodes 1\ndir NEW C:\\SLBBS\\FILES\\NEW\\\n" +
                                  "  file FRESH.ZIP 100 " + DaysAgo(2) + " 0 Fresh\n" +
                                  "  file MONTH.ZIP 100 " + DaysAgo(20) + " 0 A month\n" +
                                  "  file STALE.ZIP 100 " + DaysAgo(60) + " 0 Stale\n" +
                                  "  file LATER.ZIP 100 " + DaysAgo(-30) + " 0 Not yet\n"));
  // `Window` is added to the command line and `New` is the full set of names it must list. The
  // first case gives no window, so the default has to reach back 2 days but not 20. LATER is in no
  // set: even a start 90 days back does not let in a date after today.
  struct Case {
    std::vector<std::string> Window;
    std::vector<std::string> New;
  } const cases[] = {
      {{}, {"FRESH.ZIP"}},
      {{"--days", "30"}, {"FRESH.ZIP", "MONTH.ZIP"}},
      {{"--days=1"}, {}},
      {{"--since", DaysAgo(90)}, {"FRESH.ZIP", "MONTH.ZIP", "STALE.ZIP"}},
  };
  for (const Case& c : cases) {
    // The cases share one NEW.TXT, so the two files listed under --days 30 must be gone again when
    // --days=1 finds none.
    std::vector<std::string> args = {"--new-files", "NEW.TXT"};
    args.insert(args.end(), c.Window.begin(), c.Window.end());
    const ChildResult r = Export(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Error;
    const std::string text = ReadWholeFile(Out("NEW.TXT"));
    for (const char* name : {"FRESH.ZIP", "MONTH.ZIP", "STALE.ZIP", "LATER.ZIP"}) {
      // Each name is checked both ways, so a file listed wrongly fails the test just as a missing
      // one does.
      const bool listed = std::find(c.New.begin(), c.New.end(), name) != c.New.end();
      EXPECT_EQ(Has(text, std::string("\r\n") + name + " "), listed) << name << " " << args.back();
    }
    // The CRLF after the number keeps a total of 1 from matching one of 10 or more.
    EXPECT_TRUE(Has(text, "New files on Test BBS = " + std::to_string(c.New.size()) + "\r\n"));
  }
}

TEST_F(ExportRun, CommandLineAnswers) {
  ASSERT_NO_FATAL_FAILURE(MakeBbs(kTwoAreas));
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Output, Error;
  } const cases[] = {
      {{}, 64, "", "rostram: no output is named"},
      {{"--json", "x.json", "--bogus"}, 64, "", "rostram: \"--bogus\" is not an option"},
      {{"--zip", "z.zip", "--since", "yesterday"}, 64, "", "--since takes a date as YYYY-MM-DD"},
      {{"--help"}, 0, "usage: rostram-export [--html DIR]", ""},
      {{"--version"}, 0, "rostram-export " ROSTRAM_VERSION "\n", ""},
  };
  for (const Case& c : cases) {
    const ChildResult r = Export(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Error;
    EXPECT_TRUE(Has(r.Output, c.Output)) << r.Output;
    EXPECT_TRUE(Has(r.Error, c.Error)) << r.Error;
    // A refused command line gets the usage text on the error stream, while --help gets it as
    // normal output with exit code 0.
    if (c.ExitCode == 64) {
      EXPECT_TRUE(Has(r.Error, "usage: rostram-export")) << r.Error;
    }
  }
  EXPECT_NE(access(Out("x.json").c_str(), F_OK), 0) << "a usage error makes nothing";
}

TEST_F(ExportRun, WhatARunMeetsIsToldAsRostramTellsIt) {
  // The entry ends in a blank, so it does not name the area GAMES, and the message must quote it
  // with that blank. Both programs only warn: each still ends with 0.
  ASSERT_NO_FATAL_FAILURE(MakeBbs(kTwoAreas + "bypass GAMES \n"));
  const ChildResult list = Rostram();
  const ChildResult r = Export({"--new-files", "N.TXT", "--since", "1990-01-01"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  EXPECT_TRUE(Has(r.Error, "rostram: bypass.dir line 1 \"GAMES \" names no area")) << r.Error;
  EXPECT_EQ(list.ExitCode, 0);
  EXPECT_TRUE(Has(list.Error, "rostram: bypass.dir line 1 \"GAMES \" names no area"));
}

TEST_F(ExportRun, AFailedRunKeepsEveryOutput) {
  ASSERT_NO_FATAL_FAILURE(MakeBbs(kTwoAreas));
  ASSERT_EQ(Export({"--new-files", "N.TXT", "--since", "1990-01-01"}).ExitCode, 0);
  const std::string before = ReadWholeFile(Out("N.TXT"));
  // Taken after the good run, so whatever that run made counts as already there and only the
  // leavings of the failed runs would show.
  const std::vector<std::string> entries = EntriesUnder(Host("C:\\SLBBS\\"));
  struct Case {
    std::string Why;
    std::vector<std::string> Args;
  } const cases[] = {
      {"the output's directory is missing", {"--new-files", "missing/N.TXT", "--days", "1"}},
      {"the output is a directory", {"--new-files", "FILES", "--days", "1"}},
  };
  for (const Case& c : cases) {
    const ChildResult r = Export(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Why << "\n" << r.Output << r.Error;
    EXPECT_EQ(ReadWholeFile(Out("N.TXT")), before) << c.Why;
    EXPECT_EQ(EntriesUnder(Host("C:\\SLBBS\\")), entries) << c.Why;
  }
  // The configuration gone: nothing can be read, and nothing is replaced.
  ASSERT_EQ(std::rename(Host("C:\\SLBBS\\CONFIG.SL2").c_str(), Out("CONFIG.OLD").c_str()), 0);
  // This output could be written; only the reading fails. The entries are not compared here, since
  // the rename itself has changed them.
  const ChildResult r = Export({"--new-files", "N.TXT", "--days", "1"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(Has(r.Error, "rostram: could not open the configuration")) << r.Error;
  EXPECT_EQ(ReadWholeFile(Out("N.TXT")), before);
}

}  // namespace
}  // namespace rostram::test
