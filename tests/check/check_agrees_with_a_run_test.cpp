// The check and a real run agree, on installations of every kind (check_cases.h): the areas
// the check says a run lists are the list's sections, in the same order, and the check says a
// run fails exactly when the run ends without a list.
#include <gtest/gtest.h>

#include "check/check_cases.h"

namespace rostram::test {
namespace {

class CheckAndRun : public ::testing::TestWithParam<FindingCase> {};

TEST_P(CheckAndRun, AgreeOnWhichAreasAreListed) {
  const FindingCase& c = GetParam();
  Bbs bbs;
  const ChildSetup setup = PrepareCase(c, bbs);
  const std::string previous = "the list of the run before\r\n";
  if (!fs::is_directory(bbs.Report())) {
    test::WriteWholeFile(bbs.Report(), previous);
  }

  const CheckResult check = RunChecker(bbs, setup);
  ChildResult run = RunRostram(bbs, setup);
  SCOPED_TRACE(check.Output + "\n" + Tail(run.Output));
  ASSERT_NE(check.ExitCode, -1);
  EXPECT_EQ(check.ExitCode == 2, run.ExitCode != 0);
  if (run.ExitCode != 0) {
    if (!fs::is_directory(bbs.Report())) {
      EXPECT_EQ(test::ReadWholeFile(bbs.Report()), previous);
    }
    return;
  }
  const std::string list = test::ReadWholeFile(bbs.Report());
  ASSERT_TRUE(IsWholeReport(list)) << list;
  EXPECT_EQ(ListedAreas(check), SectionNames(list));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CheckAndRun, ::testing::ValuesIn(cases::kCases),
                         [](const ::testing::TestParamInfo<FindingCase>& i) {
                           return std::string(i.param.Name);
                         });

}  // namespace
}  // namespace rostram::test
