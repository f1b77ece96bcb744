// Each finding of the built rostram-check on a small installation that shows it
// (check_cases.h), and the exit status it leads to.
#include <gtest/gtest.h>

#include "check/check_cases.h"

namespace rostram::test {
namespace {

// Joins the table cases::kCases to the one test body below; a new finding needs only a new entry
// there.
class CheckFinding : public ::testing::TestWithParam<FindingCase> {};

TEST_P(CheckFinding, IsToldAndSetsTheExitStatus) {
  const FindingCase& c = GetParam();
  Bbs bbs;
  // PrepareCase works on bbs before the checker runs, and c.Lines(bbs) below builds the expected
  // lines from that same bbs, so the two must share one object.
  const ChildSetup setup = PrepareCase(c, bbs);
  const CheckResult r = RunChecker(bbs, setup);
  EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output << r.Error;
  for (const std::string& line : c.Lines(bbs))
    EXPECT_TRUE(HasLine(r, line)) << line << "\n\n" << r.Output;
  // back() on an empty vector is undefined, so this check has to stop the test, not merely record
  // a failure.
  ASSERT_FALSE(r.Lines.empty());
  EXPECT_EQ(r.Lines.back().rfind("verdict: ", 0), 0u) << r.Output;
  EXPECT_EQ(r.Error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckFinding, ::testing::ValuesIn(cases::kCases),
                         [](const ::testing::TestParamInfo<FindingCase>& i) {
                           // The name becomes part of the test's name, and gtest accepts only
                           // letters, digits and underscores there, each name once.
                           return std::string(i.param.Name);
                         });

// The finding for GAMES while a node holds its tree file, in whole or in part.
const char* const kGamesHeld =
    "area GAMES: \"READ Error 33 on file C:\\FILES\\GAMES\\GAMES.SL2\": another node held "
    "it; a run waits for it, the check does not and goes on with the next area";

// A node holds a tree file: the check says so at once, where a run would wait up to a minute,
// and goes on with the other areas.
TEST(CheckNode, AHeldFileIsToldNotWaitedFor) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2);
  bbs.Write();
  Child node = StartBeside(
      bbs, {Tool("rostram-node"), "hold", bbs.Host("C:\\FILES\\GAMES\\GAMES.SL2"), "0", "0", "60"});
  ASSERT_EQ(ReadLine(node), "held");
  const auto start = std::chrono::steady_clock::now();
  const CheckResult r = RunChecker(bbs);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(node.Pid, SIGKILL);
  FinishChild(node);
  EXPECT_LT(seconds, 30.0) << "the check waited for the node";
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(HasLine(r, kGamesHeld)) << r.Output;
}

// A node holds one record of GAMES: the check says it could not look there, and goes on with
// the areas after it, as a run goes on once the node lets the record go; the tree of TEXTS,
// cut short in its records, would then stop the run.
TEST(CheckNode, AHeldRecordIsToldAndTheAreasAfterItAreRead) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2);
  bbs.Write();
  ByteVector texts = test::ReadWholeFile<ByteVector>(bbs.Host("C:\\FILES\\TEXTS\\TEXTS.SL2"));
  texts.resize(kFileHeaderSize + kDirHeaderSize + 3 * kFileEntrySize + 10);
  test::WriteWholeFile(bbs.Host("C:\\FILES\\TEXTS\\TEXTS.SL2"), texts);
  const std::size_t record = kFileHeaderSize + kDirHeaderSize + 4 * kFileEntrySize;
  Child node =
      StartBeside(bbs, {Tool("rostram-node"), "hold", bbs.Host("C:\\FILES\\GAMES\\GAMES.SL2"),
                        std::to_string(record), std::to_string(kFileEntrySize), "60"});
  ASSERT_EQ(ReadLine(node), "held");
  const CheckResult r = RunChecker(bbs);
  kill(node.Pid, SIGKILL);
  FinishChild(node);
  EXPECT_EQ(r.ExitCode, 2) << r.Output;
  EXPECT_TRUE(HasLine(r, kGamesHeld)) << r.Output;
  EXPECT_TRUE(HasLine(r,
                      "area TEXTS: a run stops with \"READ Error 100 on file "
                      "C:\\FILES\\TEXTS\\TEXTS.SL2\""))
      << r.Output;
}

TEST(CheckCommandLine, HelpVersionAndWhatItDoesNotKnow) {
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Write();
  CheckResult help = RunChecker(bbs, {}, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Lines.front(), "Usage: rostram-check [OPTION]");
  EXPECT_TRUE(HasLine(help, "Full documentation: man rostram-check"));
  CheckResult version = RunChecker(bbs, {}, {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Lines.front(), std::string("rostram-check (rostram) ") + ROSTRAM_VERSION);
  CheckResult unknown = RunChecker(bbs, {}, {"--dry-run"});
  EXPECT_EQ(unknown.ExitCode, 64);
  EXPECT_EQ(unknown.Output, "");
  EXPECT_EQ(unknown.Error,
            "rostram-check: unrecognized option '--dry-run'\n"
            "Try 'rostram-check --help' for more information.\n");
  CheckResult operand = RunChecker(bbs, {}, {"GO"});
  EXPECT_EQ(operand.ExitCode, 64);
  EXPECT_NE(operand.Error.find("extra operand 'GO'"), std::string::npos);
}

}  // namespace
}  // namespace rostram::test
