// rostram-export's command line: what it takes, and the words for what it does not.
#include "export/options.h"

#include <gtest/gtest.h>

namespace rostram {
namespace {

// Calls ParseExportOptions directly, without running the program. A command line that is taken
// returns true and fills the ExportOptions; one that is refused returns false and leaves its
// reason in `error`. Each parse gets a fresh ExportOptions, so no value carries over from an
// earlier one.
TEST(ExportOptions, WhatIsTaken) {
  ExportOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseExportOptions({"--html", "www", "--json=cat.json", "--new-files", "NEW.TXT", "--zip",
                          "files.zip", "--since", "2026-12-01", "--title", "Our files"},
                         o, error))
      << error;
  EXPECT_EQ(o.Html, "www");
  EXPECT_EQ(o.Json, "cat.json");
  EXPECT_EQ(o.NewFiles, "NEW.TXT");
  EXPECT_EQ(o.Zip, "files.zip");
  EXPECT_TRUE(o.SinceGiven);
  EXPECT_EQ(IsoDate(o.Since), "2026-12-01");
  EXPECT_EQ(o.Title, "Our files");

  ExportOptions days;
  ASSERT_TRUE(ParseExportOptions({"--new-files", "n.txt"}, days, error));
  EXPECT_EQ(days.Days, kDefaultNewDays);
  ExportOptions month;
  ASSERT_TRUE(ParseExportOptions({"--new-files", "n.txt", "--days=30"}, month, error));
  EXPECT_EQ(month.Days, 30);

  // --help and --version pass on their own, though a command line with no output is otherwise
  // refused.
  ExportOptions help;
  EXPECT_TRUE(ParseExportOptions({"--help"}, help, error)) << "no output needed for --help";
  EXPECT_TRUE(help.Help);
  ExportOptions version;
  EXPECT_TRUE(ParseExportOptions({"--version"}, version, error));
  EXPECT_TRUE(version.Version);
}

// --days alone names no output. "7x" fails although it starts with a number, and 2026-02-30 has
// the right shape but is no day. --htm is not taken as short for --html.
TEST(ExportOptions, UsageErrorsSayWhat) {
  struct Case {
    std::vector<std::string_view> Arguments;
    std::string Error;
  } const cases[] = {
      {{}, "no output is named"},
      {{"--days", "3"}, "no output is named"},
      {{"--json"}, "--json needs a value"},
      {{"--json="}, "--json needs a value that is not empty"},
      {{"--json", "a", "--json", "b"}, "--json is given twice"},
      {{"--zip", "z", "--days", "0"}, "--days takes a number of days from 1 to"},
      {{"--zip", "z", "--days", "7x"}, "not \"7x\""},
      {{"--zip", "z", "--days", "-1"}, "--days takes a number"},
      {{"--zip", "z", "--since", "2026-02-30"}, "--since takes a date as YYYY-MM-DD"},
      {{"--zip", "z", "--since", "2026-01-01", "--days", "3"}, "give one of --days and --since"},
      {{"--zip", "z", "--days", "3", "--days", "4"}, "give one of --days and --since"},
      {{"--zip", "z", "GO"}, "\"GO\" is not an option of rostram-export"},
      {{"--zip", "z", "--htm", "x"}, "\"--htm\" is not an option"},
      {{"--help=yes"}, "\"--help=yes\" is not an option"},
  };
  for (const Case& c : cases) {
    ExportOptions o;
    std::string error;
    EXPECT_FALSE(ParseExportOptions(c.Arguments, o, error)) << c.Error;
    // Only a part of the message is looked for, so the limit after "from 1 to" can change without
    // touching the table.
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rostram
