// A check of an installation full of mistakes, and of what a run there would write, changes
// nothing: every entry under the installation, each file's bytes and modification time, each
// link's target and each directory's entries are as they were, and no temporary or swap file
// is left (or made) anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "check/check_cases.h"
#include "support/directory_snapshot.h"

namespace rostram::test {
namespace {

// Everything a run would write, or stumble on: a node file to grow, a missing description
// file, a stale cache, a damaged tree, areas that cannot be opened, bypass lines that miss, a
// hard-linked list beside a list published through a link, three nodes (so locks are taken).
void InstallEveryMistake(Bbs& bbs) {
  StandardInstallation(bbs, /*nodes=*/3);
  bbs.Installation.NodeRecords = 1;
  bbs.Installation.Directories[1].WriteDesc = false;
  bbs.Installation.Directories[2].Tree.Tree.Kind = test::Shape::ChainRight;
  bbs.Installation.Directories[2].Tree.Files.back().Right = 1;  // a cycle in TEXTS's tree
  cases::AreasThatCannotBeOpened(bbs);
  bbs.Write();
  cases::SpoilAreas(bbs);
  test::WriteIndexCache(bbs.Layout.FileDirCache, {{1, "UTILS"}});
  test::SetModTime(bbs.Layout.FileDirCache, test::ModTime(bbs.Layout.FileDirList) - 3600);
  cases::Bypass(bbs, "UTILS\r\nGAMES \r\nNOSUCH\r\n");
  test::WriteWholeFile(bbs.RunDir + "/published.txt", {'o', 'l', 'd'});
  fs::create_symlink("published.txt", bbs.Report());
  if (link((bbs.RunDir + "/published.txt").c_str(), (bbs.RunDir + "/offered.txt").c_str()) != 0) {
    std::abort();
  }
}

TEST(CheckChangesNothing, OfAnInstallationFullOfMistakes) {
  Bbs bbs;
  InstallEveryMistake(bbs);
  const auto before = EveryEntry(bbs.Root.Path());
  const CheckResult asRoot = RunChecker(bbs);
  EXPECT_EQ(asRoot.ExitCode, 1) << asRoot.Output;
  EXPECT_EQ(Differences(before, EveryEntry(bbs.Root.Path())), std::vector<std::string>{});

  // What the check found, a run does: it writes its files.
  ChildResult run = RunRostram(bbs);
  ASSERT_EQ(run.ExitCode, 0) << Tail(run.Output);
  EXPECT_FALSE(Differences(before, EveryEntry(bbs.Root.Path())).empty());
}

TEST(CheckChangesNothing, AsAUserWhoMayNotWriteEverything) {
  Bbs bbs;
  InstallEveryMistake(bbs);
  ChildSetup setup = AsSysop(bbs);
  cases::Chmod(bbs.Layout.DataDir, 0555);
  cases::Chmod(bbs.Host("C:\\FILES\\TEXTS\\TEXTS.SL2"), 0444);
  const auto before = EveryEntry(bbs.Root.Path());
  const CheckResult r = RunChecker(bbs, setup);
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(Differences(before, EveryEntry(bbs.Root.Path())), std::vector<std::string>{});
}

}  // namespace
}  // namespace rostram::test
