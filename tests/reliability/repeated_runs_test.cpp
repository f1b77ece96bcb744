// Runs one after another in one process, as the fuzz target and the tests make them: each
// starts from the state of a fresh program, whatever the run before left.
#include <gtest/gtest.h>

#include "reliability/harness.h"

namespace rostram::test {
namespace {

// The first installation's directory header carries other attributes than its index entry,
// so its run changes the index and rewrites the cache at the end. A second run over another
// installation must not write that stale index into its own data directory.
TEST(RepeatedRuns, ASecondInstallationGetsItsOwnCacheAndList) {
  Bbs first;
  StandardInstallation(first);
  first.Installation.Directories[1].Tree.Attr = 5;
  first.Write();
  Bbs second;
  StandardInstallation(second, /*nodes=*/1, /*filesPerDirectory=*/3);
  second.Write();

  Bbs fresh;
  StandardInstallation(fresh, /*nodes=*/1, /*filesPerDirectory=*/3);
  fresh.Write();
  // On the same fake clock as the runs it is compared with, so the lists' dates agree.
  ASSERT_EQ(RunInProcess(fresh).ExitCode, 0);

  // Any run before, then the one that changes its index, then the other installation.
  ASSERT_EQ(RunInProcess(second).ExitCode, 0);
  ASSERT_EQ(RunInProcess(first).ExitCode, 0);
  RunResult r = RunInProcess(second);
  ASSERT_EQ(r.ExitCode, 0) << Tail(r.Console);
  EXPECT_TRUE(test::ReadWholeFile(second.Report()) == test::ReadWholeFile(fresh.Report()));
  EXPECT_EQ(test::ReadIndexCache(second.Layout.FileDirCache),
            test::ReadIndexCache(fresh.Layout.FileDirCache));
  EXPECT_EQ(TakeSnapshot(second.RunDir).size(), 1u) << "only filelist.txt belongs there";
}

}  // namespace
}  // namespace rostram::test
