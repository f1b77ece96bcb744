// Whole runs that meet a full disk at each of their writes in turn, and runs killed with
// SIGKILL at many points: the previous list survives, the cache is whole or absent, no
// temporary file is left, no BBS file is damaged, and the next run is clean again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <vector>

#include "doubles/fault_files.h"
#include "reliability/harness.h"
#include "support/traced_child.h"

namespace rostram::test {
namespace {

const std::string kPreviousList = "the list of the run before\r\n";

bool EndsWith(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != tail[i]) return false;
  }
  return true;
}

// BBS data files go through the retrying block I/O, whose lasting failure is a WRITE line and
// exit code 2; the program's own files (list, cache, swap file) are checked I/O.
bool IsDataFile(const std::string& dosName) {
  return EndsWith(dosName, ".SL2") || EndsWith(dosName, ".EDF");
}

// With the parameter true, a cache of an older list stands beside the list, so the run
// replaces it; else the run makes the first one.
class WholeRunFaults : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    StandardInstallation(bbs_, /*nodes=*/1, /*filesPerDirectory=*/700);
    AddDirectories(bbs_.Installation, "AREA", 12, 2, 3);
    bbs_.Installation.NodeRecords = 1;                   // NODES.SL2 is extended to two records
    bbs_.Installation.Directories[1].WriteDesc = false;  // GAMES.EDF is created
    bbs_.Write();
    // The run moves the stale cache's stamp, and the next run must see it where it was put.
    if (GetParam() && test::StatShiftOf(bbs_.Layout.FileDirList) != 0) {
      GTEST_SKIP() << test::kStampsDoNotRoundTrip;
    }
    if (GetParam()) WriteStaleCache();
    test::WriteWholeFile(bbs_.Report(), kPreviousList);
    before_ = TakeSnapshot(bbs_.Root.Path());

    FaultInjectingFiles counting;
    RunResult clean = RunInProcess(bbs_, &counting);
    ASSERT_EQ(clean.ExitCode, 0) << clean.Console;
    cleanWrites_ = counting.NamesOf(FileOp::Write);
    cleanCalls_ = counting.AllCalls();
    cleanChangingCalls_ = counting.ChangingCalls();
    after_ = TakeSnapshot(bbs_.Root.Path());
    cleanReport_ = test::ReadWholeFile(bbs_.Report());
    ASSERT_TRUE(IsWholeReport(cleanReport_));
  }

  // A cache of the right size and order whose record numbers are those of the next area: it
  // is older than the list, so a run rebuilds it. Were its time stamp moved while its
  // contents stayed, the next run would load it and list the areas in another order.
  void WriteStaleCache() {
    std::vector<test::IndexEntryDescription> entries;
    for (std::size_t i = 0; i < bbs_.Installation.Directories.size(); ++i) {
      entries.push_back(
          {static_cast<std::uint16_t>(i + 1), bbs_.Installation.Directories[i].Area.Name, 0, {}});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return test::CompareNameOrder(a.Name, b.Name) < 0;
    });
    const std::uint16_t first = entries.front().RecNo;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) entries[i].RecNo = entries[i + 1].RecNo;
    entries.back().RecNo = first;
    test::WriteIndexCache(bbs_.Layout.FileDirCache, entries);
    test::SetModTime(bbs_.Layout.FileDirCache, test::ModTime(bbs_.Layout.FileDirList) - 86400);
  }

  // What every stopped run must leave: the old list or (killed after the list was published)
  // the new one; each file of the installation as before or as after a clean run; nothing else.
  void ExpectNothingLost(const std::string& context) {
    Snapshot now = TakeSnapshot(bbs_.Root.Path());
    for (const auto& [name, state] : now) {
      auto b = before_.find(name);
      auto a = after_.find(name);
      bool asBefore = b != before_.end() && b->second == state;
      bool asAfter = a != after_.end() && a->second == state;
      // The node file may stop part way through its extension: its records stay, the rest is
      // zeros, and the next run extends it again.
      bool extending =
          EndsWith(name, "NODES.SL2") && b != before_.end() &&
          state.Bytes.size() >= b->second.Bytes.size() &&
          std::equal(b->second.Bytes.begin(), b->second.Bytes.end(), state.Bytes.begin()) &&
          std::all_of(state.Bytes.begin() + b->second.Bytes.size(), state.Bytes.end(),
                      [](std::uint8_t x) { return x == 0; });
      EXPECT_TRUE(asBefore || asAfter || extending)
          << context << ": " << name << " is damaged or unknown (" << state.Bytes.size()
          << " bytes)";
    }
    for (const auto& [name, state] : before_) {
      EXPECT_TRUE(now.count(name)) << context << ": " << name << " is gone";
    }
    EXPECT_FALSE(fs::exists(bbs_.RunDir + "/TEMPF.$$$")) << context;
  }

  // The next run is clean, whatever the stopped one left.
  void ExpectNextRunClean(const std::string& context) {
    RunResult next = RunInProcess(bbs_);
    EXPECT_EQ(next.ExitCode, 0) << context << "\n" << Tail(next.Console);
    EXPECT_TRUE(test::ReadWholeFile(bbs_.Report()) == cleanReport_) << context;
  }

  Bbs bbs_;
  Snapshot before_, after_;
  std::vector<std::string> cleanWrites_;
  long cleanCalls_ = 0;
  std::vector<long> cleanChangingCalls_;
  std::string cleanReport_;
};

TEST_P(WholeRunFaults, CleanRunWritesEveryKindOfFile) {
  std::set<std::string> kinds;
  for (const std::string& n : cleanWrites_) {
    if (EndsWith(n, "NODES.SL2")) kinds.insert("nodes");
    if (EndsWith(n, "GAMES.EDF")) kinds.insert("description");
    if (EndsWith(n, "FILEDIR.SQX")) kinds.insert("cache");
    if (EndsWith(n, "TEMPF.$$$")) kinds.insert("swap");
    if (EndsWith(n, "FILELIST.TXT")) kinds.insert("report");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"nodes", "description", "cache", "swap", "report"}));
}

// Every write of the run in turn fails as on a full disk.
TEST_P(WholeRunFaults, DiskFullAtEveryWrite) {
  ASSERT_FALSE(cleanWrites_.empty());
  for (std::size_t k = 1; k <= cleanWrites_.size(); ++k) {
    RestoreSnapshot(bbs_.Root.Path(), before_);
    FaultInjectingFiles files;
    files.FillDiskAtWrite(static_cast<int>(k));
    RunResult r = RunInProcess(bbs_, &files);
    const std::string name = files.LastFailedName();
    const std::string context = "write " + std::to_string(k) + " (" + name + ")";
    ASSERT_FALSE(name.empty()) << context << ": the run made fewer writes than the clean one";
    if (IsDataFile(name)) {
      EXPECT_EQ(r.ExitCode, 2) << context << "\n" << Tail(r.Console);
      EXPECT_NE(r.Console.find("WRITE Error 101 on file " + name + "\n"), std::string::npos)
          << context << "\n"
          << Tail(r.Console);
    } else {
      EXPECT_EQ(r.ExitCode, 101) << context << "\n" << Tail(r.Console);
      EXPECT_NE(r.Console.find("Runtime error 101 at "), std::string::npos) << context << "\n"
                                                                            << Tail(r.Console);
    }
    EXPECT_TRUE(test::ReadWholeFile(bbs_.Report()) == kPreviousList) << context;
    ExpectNothingLost(context);
    ExpectNextRunClean(context);
    if (HasFailure()) break;
  }
  std::printf("[ tally    ] disk-full points tried: %zu\n", cleanWrites_.size());
}

// The run is killed just before one of its file-service calls: before and after each call
// that changes the disk, and at a seeded sample of the others (mostly reads).
TEST_P(WholeRunFaults, KilledAtManyPoints) {
  std::set<long> chosen;
  for (long c : cleanChangingCalls_) {
    chosen.insert(c);
    chosen.insert(c + 1);
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> any(1, cleanCalls_);
  for (int i = 0; i < 150; ++i) chosen.insert(any(random));
  const std::vector<long> points(chosen.begin(), chosen.end());
  long killed = 0;
  for (long k : points) {
    RestoreSnapshot(bbs_.Root.Path(), before_);
    const int status = ForkedStatus([&]() -> int {
      FaultInjectingFiles files;
      files.KillBeforeCall(k);
      RunResult r = RunInProcess(bbs_, &files);
      return r.ExitCode == 0 ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "no child could be made";
    const std::string context = "killed before call " + std::to_string(k);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL) << context;
      ++killed;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << context;
    }
    std::string list = test::ReadWholeFile(bbs_.Report());
    EXPECT_TRUE(list == kPreviousList || list == cleanReport_) << context;
    ExpectNothingLost(context);
    ExpectNextRunClean(context);
    if (HasFailure()) break;
  }
  EXPECT_GT(killed, 0);
  std::printf("[ tally    ] kill points tried: %zu (%ld killed a run) of %ld calls\n",
              points.size(), killed, cleanCalls_);
}

INSTANTIATE_TEST_SUITE_P(Caches, WholeRunFaults, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "StaleCache" : "NoCache");
                         });

// The swap file has no name: a link of its name in the run directory leads nowhere the run
// writes to.
TEST(SwapFile, ALinkOfItsNameIsNotFollowed) {
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Write();
  const std::string victim = bbs.Root.Path() + "/victim";
  test::WriteWholeFile(victim, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink(victim.c_str(), (bbs.RunDir + "/TEMPF.$$$").c_str()), 0);
  RunResult r = RunInProcess(bbs);
  EXPECT_EQ(r.ExitCode, 0) << Tail(r.Console);
  EXPECT_EQ(test::ReadWholeFile<ByteVector>(victim), (ByteVector{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(IsWholeReport(test::ReadWholeFile(bbs.Report())));
}

}  // namespace
}  // namespace rostram::test

namespace rostram::test {
namespace {

// The file as a whole run leaves it (a list published after midnight carries the next day's
// date).
bool AsAfter(const std::string& name, const FileState& after, const FileState& state) {
  if (after == state) return true;
  return name == "run/filelist.txt" &&
         Undated(std::string(after.Bytes.begin(), after.Bytes.end())) ==
             Undated(std::string(state.Bytes.begin(), state.Bytes.end()));
}

// The file that a temporary name ".NAME.PID-N.tmp" was made to replace, or "".
std::string PublishedUnder(const std::string& name) {
  static const std::regex kTemporary(R"(^(.*/)?\.(.+)\.[0-9]+-[0-9]+\.tmp$)");
  std::smatch m;
  if (!std::regex_match(name, m, kTemporary)) return "";
  return m[1].str() + m[2].str();
}

// The built program killed at seeded points of a run long enough to be caught in every
// stage, and at each call around the one that gives the new list its name: whatever the
// point, the list and the cache are the old ones or whole new ones, and nothing of the run is
// left on disk. The points are counted in system calls (traced_child.h), which a busy machine
// does not move as it moves moments on the clock.
TEST(KilledProgram, AtSeededMomentsOfALongRun) {
  if (std::string why = NoTracing(); !why.empty()) GTEST_SKIP() << why;
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/1, /*filesPerDirectory=*/5000);
  AddDirectories(bbs.Installation, "MORE", 30, 2, 200);
  bbs.Write();
  test::WriteWholeFile(bbs.Report(), kPreviousList);
  const Snapshot before = TakeSnapshot(bbs.Root.Path());
  ChildSetup traced = RunSetup();
  traced.InChild = BecomeTraced;
  const ReadyTest fromItsStart = [](pid_t) { return true; };
  const CallsOfARun clean = FollowRun(bbs, traced, fromItsStart);
  ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Output;
  ASSERT_TRUE(clean.Calls > 0 && clean.ListNamed > 0) << "the clean run could not be followed";
  const Snapshot after = TakeSnapshot(bbs.Root.Path());

  const std::vector<long> points = PointsOf(clean, 20, 1222);
  int killed = 0, betweenLinkAndRename = 0;
  for (const long at : points) {
    RestoreSnapshot(bbs.Root.Path(), before);
    Child p = StartRostram(bbs, traced);
    SignalAtCall(p, fromItsStart, at, SIGKILL);
    ChildResult f = FinishChild(p);
    if (f.Signal == SIGKILL) ++killed;
    const std::string context =
        "killed at call " + std::to_string(at) + " of " + std::to_string(clean.Calls);
    const Snapshot now = TakeSnapshot(bbs.Root.Path());
    std::set<std::string> caughtPublishing;
    for (const auto& [name, state] : now) {
      auto b = before.find(name);
      auto a = after.find(name);
      if (b != before.end() && b->second == state) continue;
      if (a != after.end() && AsAfter(name, a->second, state)) continue;
      // Replacing a name takes a link under a temporary name and a rename: a kill between the
      // two leaves that name, a whole copy of the new file, beside the old file. Nothing more
      // than that may be left, once for each file replaced.
      const std::string target = PublishedUnder(name);
      if (!target.empty() && caughtPublishing.insert(target).second && now.count(target) &&
          before.count(target) && now.at(target) == before.at(target) && after.count(target) &&
          AsAfter(target, after.at(target), state)) {
        ++betweenLinkAndRename;
        continue;
      }
      ADD_FAILURE() << context << ": " << name << " is damaged or unknown";
    }
  }
  EXPECT_GT(killed, 0);
  std::printf("[ tally    ] program killed at %d of %zu points, %d while a name was replaced\n",
              killed, points.size(), betweenLinkAndRename);
}

}  // namespace
}  // namespace rostram::test
