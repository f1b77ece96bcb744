// The report beside a live BBS: a node simulator in a second process holds locks, adds files
// while the report walks the same tree, and a second report runs in the same directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "reliability/harness.h"

namespace rostram::test {
namespace {

std::string NodeTool() {
  return Tool("rostram-node");
}

struct HeldRegion {
  const char* What;
  std::string (*File)(const Bbs&);
  long Offset;
  long Length;  // 0: to the end of the file and beyond
  bool DropCache;
  int NodeRecords = -1;  // records of NODES.SL2 before the run (-1: one per node and one)
};

std::string GamesTree(const Bbs& b) {
  return b.Host("C:\\FILES\\GAMES\\GAMES.SL2");
}
std::string FileDirList(const Bbs& b) {
  return b.Layout.FileDirList;
}
std::string NodesFile(const Bbs& b) {
  return b.Layout.NodesFile;
}

void PrintTo(const HeldRegion& c, std::ostream* os) {
  *os << c.What;
}

class HeldRegionTest : public ::testing::TestWithParam<HeldRegion> {};

// A node keeps bytes the report needs for three seconds: the report waits for them, giving
// the processor away meanwhile, and then writes the same list as without the node.
TEST_P(HeldRegionTest, ReportWaitsCheaplyAndCompletes) {
  const HeldRegion& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2);
  bbs.Write();
  ChildResult baseline = RunRostram(bbs);
  ASSERT_EQ(baseline.ExitCode, 0) << baseline.Output;
  const std::string expected = test::ReadWholeFile(bbs.Report());
  ASSERT_TRUE(IsWholeReport(expected));
  if (c.DropCache) std::remove(bbs.Layout.FileDirCache.c_str());
  if (c.NodeRecords >= 0) test::WriteNodesFile(bbs.Layout.NodesFile, c.NodeRecords);

  Child node = StartBeside(bbs, {NodeTool(), "hold", c.File(bbs), std::to_string(c.Offset),
                                 std::to_string(c.Length), "3"});
  ASSERT_EQ(ReadLine(node), "held");
  ChildResult run = RunRostram(bbs);
  ChildResult held = FinishChild(node);

  EXPECT_EQ(held.ExitCode, 0) << held.Output;
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(Undated(test::ReadWholeFile(bbs.Report())) == Undated(expected));
  EXPECT_GT(run.WallSeconds, 2.0) << "the report did not wait for the lock";
  EXPECT_LT(run.CpuSeconds, 0.3) << "waiting must give the processor away";
}

INSTANTIATE_TEST_SUITE_P(
    Regions, HeldRegionTest,
    ::testing::Values(HeldRegion{"DirectoryTree", GamesTree, 0, 0, false},
                      HeldRegion{"TreeHeader", GamesTree, 12, 12, false},
                      HeldRegion{"AreaList", FileDirList, 0, 0, true},
                      HeldRegion{"NodeRecord", NodesFile, 128, 128, false},
                      // The records the run appends to NODES.SL2 are written while held.
                      HeldRegion{"NodeFileExtension", NodesFile, 128, 0, false, 1}),
    [](const ::testing::TestParamInfo<HeldRegion>& i) { return std::string(i.param.What); });

// A node holds a directory's tree file: a run that has waited about five seconds for it says
// once on standard error which file it waits for, and goes on when the node lets go; a hold of
// a second and a half is waited out without a word. (The real clock: the bounds stand far
// from the five seconds.)
TEST(NodeWait, ALongWaitIsToldOnceAndAShortOneNotAtAll) {
  struct Case {
    const char* Seconds;
    bool Told;
  };
  const std::regex waiting(
      "rostram: C:\\\\FILES\\\\GAMES\\\\GAMES\\.SL2 is held by another node; the run waits "
      "for it \\((READ|LOCK) refused for [0-9]+ seconds\\)");
  for (const Case& c : {Case{"10", true}, Case{"1.5", false}}) {
    SCOPED_TRACE(c.Seconds);
    Bbs bbs;
    StandardInstallation(bbs, /*nodes=*/2);
    bbs.Write();
    Child node = StartBeside(bbs, {NodeTool(), "hold", GamesTree(bbs), "0", "0", c.Seconds});
    ASSERT_EQ(ReadLine(node), "held");
    const auto held = std::chrono::steady_clock::now();
    Child run = StartRostram(bbs);
    int told = 0;
    double toldAfter = 0;
    for (std::string line = ReadLine(run, 60000);
         line.find("fileList.txt was made") == std::string::npos; line = ReadLine(run, 60000)) {
      ASSERT_FALSE(line.empty()) << "the run ended or stood still without finishing";
      if (line.find("is held by another node") == std::string::npos) continue;
      EXPECT_TRUE(std::regex_match(line, waiting)) << line;
      toldAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count();
      ++told;
    }
    ChildResult ran = FinishChild(run);
    FinishChild(node);
    EXPECT_EQ(ran.ExitCode, 0) << ran.Output;
    EXPECT_EQ(told, c.Told ? 1 : 0);
    if (c.Told) {
      EXPECT_GT(toldAfter, 3.0) << "told before the run had waited five seconds";
    }
  }
}

// A node that keeps the directory's tree file locked for longer than the retries last (the
// clock here is a fake one, so they pass at once): the report stops with the READ line and
// exit code 2, and the list of the run before stands.
TEST(LastingLock, EndsWithTheReadLineAndKeepsThePreviousList) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2);
  bbs.Write();
  ASSERT_EQ(RunInProcess(bbs).ExitCode, 0);
  const std::string previous = test::ReadWholeFile(bbs.Report());

  Child node = StartBeside(bbs, {NodeTool(), "hold", GamesTree(bbs), "0", "0", "60"});
  ASSERT_EQ(ReadLine(node), "held");
  RunResult r = RunInProcess(bbs);
  kill(node.Pid, SIGTERM);
  FinishChild(node);

  EXPECT_EQ(r.ExitCode, 2) << Tail(r.Console);
  EXPECT_NE(r.Console.find("READ Error 33 on file C:\\FILES\\GAMES\\GAMES.SL2\n"),
            std::string::npos)
      << Tail(r.Console);
  EXPECT_TRUE(test::ReadWholeFile(bbs.Report()) == previous);
}

// A node adds files to GAMES all through several runs. Every line the report writes is a
// whole entry, the names come in the tree's order with none twice, and the node's tree is a
// sound search tree afterwards holding every file either side added.
TEST(ConcurrentNode, FilesAddedDuringTheRunsLeaveWholeLinesAndASoundTree) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2, /*filesPerDirectory=*/4000);
  bbs.Write();
  std::set<std::string> installed;
  for (const auto& d : bbs.Installation.Directories)
    for (const auto& f : d.Tree.Files) installed.insert(f.FileName);

  Child node = StartBeside(bbs, {NodeTool(), "add", GamesTree(bbs), "0", "1"});
  ASSERT_EQ(ReadLine(node), "adding");
  const std::regex nodeName("N[0-9]{5}\\.ZIP");
  std::size_t lastCount = 0;
  for (int run = 0; run < 3; ++run) {
    ChildResult r = RunRostram(bbs);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<Section> sections = ParseSections(test::ReadWholeFile(bbs.Report()));
    ASSERT_EQ(sections.size(), 3u);
    for (const Section& s : sections) {
      std::string previous;
      for (const std::string& line : s.Lines) {
        ASSERT_TRUE(IsListingLine(line)) << s.Name << ": [" << line << "]";
        std::string name = LineName(line);
        ASSERT_TRUE(installed.count(name) || std::regex_match(name, nodeName)) << name;
        if (!previous.empty()) {
          ASSERT_LT(test::CompareNameOrder(previous, name), 0) << previous << " " << name;
        }
        previous = name;
      }
      if (s.Name != "GAMES") {
        EXPECT_EQ(s.Lines.size(), 4000u) << s.Name;
      }
    }
    std::size_t games = 0;
    for (const Section& s : sections) {
      if (s.Name == "GAMES") games = s.Lines.size();
    }
    EXPECT_GE(games, lastCount) << "files vanished from GAMES";
    lastCount = games;
  }
  kill(node.Pid, SIGTERM);
  ChildResult added = FinishChild(node);
  ASSERT_EQ(added.ExitCode, 0) << added.Output;
  long count = std::atol(added.Output.substr(added.Output.rfind("added ") + 6).c_str());
  EXPECT_GT(count, 0);

  Child check = StartBeside(bbs, {NodeTool(), "check", GamesTree(bbs)});
  ChildResult checked = FinishChild(check);
  EXPECT_EQ(checked.ExitCode, 0) << checked.Output.substr(
      checked.Output.size() > 300 ? checked.Output.size() - 300 : 0);
  long names = std::count(checked.Output.begin(), checked.Output.end(), '\n');
  EXPECT_EQ(names, 4000 + count);
}

// A node rewrites the header of the list under the header lock while the report runs: the
// report still completes with the same list.
TEST(ConcurrentNode, HeaderRewrittenUnderTheLockDuringTheRun) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2);
  bbs.Write();
  ASSERT_EQ(RunRostram(bbs).ExitCode, 0);
  const std::string expected = test::ReadWholeFile(bbs.Report());
  const test::ByteVector header = test::ReadWholeFile<ByteVector>(GamesTree(bbs));

  Child node = StartBeside(bbs, {NodeTool(), "header", GamesTree(bbs), "1500"});
  ChildResult run = RunRostram(bbs);
  ChildResult rewrote = FinishChild(node);
  EXPECT_EQ(rewrote.ExitCode, 0) << rewrote.Output;
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(Undated(test::ReadWholeFile(bbs.Report())) == Undated(expected));
  EXPECT_EQ(test::ReadWholeFile<ByteVector>(GamesTree(bbs)), header);
}

// Two reports in one directory at the same time, the index rebuilt by both (so both fill
// their swap data): both succeed, and whoever looks at filelist.txt meanwhile or afterwards
// sees a whole list.
TEST(ConcurrentRuns, TwoReportsInOneDirectoryKeepTheirOwnSwapData) {
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/2, /*filesPerDirectory=*/300);
  AddDirectories(bbs.Installation, "DIR", 40, 2, 300);
  bbs.Write();
  ChildResult baseline = RunRostram(bbs);
  ASSERT_EQ(baseline.ExitCode, 0) << baseline.Output;
  const std::string expected = test::ReadWholeFile(bbs.Report());
  ASSERT_TRUE(IsWholeReport(expected));

  std::atomic<bool> running{true};
  std::atomic<int> partial{0}, looks{0};
  std::thread reader([&] {
    while (running) {
      std::string seen = test::ReadWholeFile(bbs.Report());
      ++looks;
      if (Undated(seen) != Undated(expected)) ++partial;
    }
  });
  for (int round = 0; round < 4; ++round) {
    std::remove(bbs.Layout.FileDirCache.c_str());
    Child a = StartRostram(bbs);
    Child b = StartRostram(bbs);
    ChildResult ra = FinishChild(a);
    ChildResult rb = FinishChild(b);
    EXPECT_EQ(ra.ExitCode, 0) << ra.Output;
    EXPECT_EQ(rb.ExitCode, 0) << rb.Output;
    EXPECT_TRUE(Undated(test::ReadWholeFile(bbs.Report())) == Undated(expected))
        << "round " << round;
    EXPECT_FALSE(fs::exists(bbs.RunDir + "/TEMPF.$$$"));
  }
  running = false;
  reader.join();
  EXPECT_GT(looks.load(), 0);
  EXPECT_EQ(partial.load(), 0) << "a reader saw a list that was not whole";
  EXPECT_EQ(TakeSnapshot(bbs.RunDir).size(), 1u) << "only filelist.txt may stay";
}

}  // namespace
}  // namespace rostram::test
