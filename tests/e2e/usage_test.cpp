// The built rostram without its start word, and the command lines of its companion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/report_fixture.h"
#include "e2e/run_support.h"
#include "e2e/usage_screen.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// Runs the two built programs as child processes and compares exit code, standard output and
// standard error with fixed texts. In the two table tests a row is one run, started in a fresh
// temporary directory that must still be empty afterwards. The test between them builds a BBS
// first and looks in the finished list instead.
struct CommandLineCase {
  std::vector<std::string> Arguments;
  int ExitCode;
  std::string Output;
  std::string Error;
};

TEST(ProgramExecutable, AnswersEveryCommandLineButGoAndWritesNothing) {
  const std::string version = "rostram " ROSTRAM_VERSION "\n";
  // An empty word counts as no word and exits 0. Other words are matched by case, so "Go" is
  // refused, and the message names the first word even when GO follows it. The escape byte in the
  // last row must come back as '?'.
  const CommandLineCase cases[] = {
      {{}, 0, kUsage, ""},
      {{""}, 0, kUsage, ""},
      {{"--help"}, 0, kUsage, ""},
      {{"--version"}, 0, version, ""},
      {{"--version\r"}, 0, version, ""},
      {{"G0"}, 64, kUsage, "rostram: \"G0\" is not GO; nothing was listed\n"},
      {{"Go"}, 64, kUsage, "rostram: \"Go\" is not GO; nothing was listed\n"},
      {{"GOX", "GO"}, 64, kUsage, "rostram: \"GOX\" is not GO; nothing was listed\n"},
      {{"\x1b[2JGO"}, 64, kUsage, "rostram: \"?[2JGO\" is not GO; nothing was listed\n"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    test::TempDir dir;
    // The program's path goes first, so the {} row passes no argument at all while {""} passes one
    // empty argument.
    std::vector<std::string> argv = {ROSTRAM_BIN};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    ChildResult run = RunChild(argv, dir.Path());
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.Error, c.Error);
    EXPECT_TRUE(EntriesUnder(dir.Path()).empty());
  }
}

// A crontab or script saved with CR LF line ends passes "GO\r": the report runs.
TEST_F(ReportRun, AStartWordEndedByACarriageReturnRunsTheReport) {
  MakeBbs(kBbsTop + "dir GAMES C:\\FILES\\GAMES\\\n  file DOOM.ZIP 100 1996-03-01 2 Doom\n");
  for (const char* word : {"GO\r", "go\r"}) {
    SCOPED_TRACE(word);
    ChildResult r = Rostram({word});
    EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Error;
    // Exit code 0 does not prove that a report ran, since the usage screen can exit 0 too; the
    // file's name in the list does.
    EXPECT_NE(test::ReadWholeFile(List()).find("DOOM.ZIP"), std::string::npos);
  }
}

TEST(CheckerExecutable, AnswersItsCommandLine) {
  // A stray operand wins over --help: "--help x" exits 64 and prints no help.
  const CommandLineCase cases[] = {
      {{"--version"}, 0, "rostram-check (rostram) " ROSTRAM_VERSION "\n", ""},
      {{"--dry-run"},
       64,
       "",
       "rostram-check: unrecognized option '--dry-run'\n"
       "Try 'rostram-check --help' for more information.\n"},
      {{"GO"},
       64,
       "",
       "rostram-check: extra operand 'GO'\nTry 'rostram-check --help' for more information.\n"},
      {{"--help", "x"},
       64,
       "",
       "rostram-check: extra operand 'x'\nTry 'rostram-check --help' for more information.\n"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    test::TempDir dir;
    std::vector<std::string> argv = {ROSTRAM_CHECK_BIN};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    ChildResult run = RunChild(argv, dir.Path());
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    // Compares only as many bytes as the row gives, so more text may follow the version line.
    EXPECT_EQ(run.Output.substr(0, c.Output.size()), c.Output);
    EXPECT_EQ(run.Error, c.Error);
    EXPECT_TRUE(EntriesUnder(dir.Path()).empty());
  }
  // The unnamed TempDir lives to the end of this statement, so it outlasts the run.
  ChildResult help = RunChild({ROSTRAM_CHECK_BIN, "--help"}, test::TempDir().Path());
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Output.find(" 64 the command line was not understood\n"), std::string::npos);
}

}  // namespace
}  // namespace rostram::test
