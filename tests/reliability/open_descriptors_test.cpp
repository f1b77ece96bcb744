// Many runs in one process (the fuzz target runs millions): a run gives back every descriptor
// it opened, whichever way it ends, and above all when it stops part way. A descriptor kept by
// a stopped run is kept for the life of the process, and a long series of runs then fails to
// open anything at all.
#include "reliability/open_descriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "reliability/harness.h"

namespace rostram::test {
namespace {

std::string Listed(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += "\n  " + n;
  return s;
}

// Two nodes (so the header and region locks are taken), a NODES.SL2 that the run extends, a
// directory without its description file and a bypass.dir read for every directory, so that a
// run opens every kind of file it can: configuration, node file, area list, swap file, tree
// and description files, bypass.dir and the list. With the parameter false there is no cache
// yet and the run writes it; with true a clean run has made it and the runs load it.
class StoppedRuns : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (OpenDescriptors().empty()) GTEST_SKIP() << "no /proc/self/fd to count descriptors in";
    StandardInstallation(bbs_, /*nodes=*/2, /*filesPerDirectory=*/20);
    bbs_.Installation.NodeRecords = 1;
    bbs_.Installation.Directories[1].WriteDesc = false;
    bbs_.Write();
    test::WriteWholeFile(bbs_.RunDir + "/bypass.dir", {'T', 'E', 'X', 'T', 'S', '\r', '\n'});
    if (GetParam()) {
      ASSERT_EQ(RunInProcess(bbs_).ExitCode, 0);
    }
    before_ = TakeSnapshot(bbs_.Root.Path());
    FaultInjectingFiles counting;
    RunResult clean = RunInProcess(bbs_, &counting);
    ASSERT_EQ(clean.ExitCode, 0) << clean.Console;
    cleanReads_ = counting.Calls(FileOp::Read);
    cleanWrites_ = counting.Calls(FileOp::Write);
    cleanWrittenNames_ = counting.NamesOf(FileOp::Write);
    ExpectNothingOpen("the clean run");
  }

  // Runs once from the installation as it was, with the faults `files` is set to make.
  RunResult StoppedRun(FaultInjectingFiles& files, const std::string& context) {
    RestoreSnapshot(bbs_.Root.Path(), before_);
    const std::size_t open = OpenDescriptors().size();
    RunResult r = RunInProcess(bbs_, &files);
    EXPECT_NE(r.ExitCode, 0) << context << ": the run did not stop\n" << Tail(r.Console);
    EXPECT_EQ(OpenDescriptors().size(), open) << context << Listed(OpenDescriptors());
    ExpectNothingOpen(context);
    return r;
  }

  void ExpectNothingOpen(const std::string& context) {
    std::vector<std::string> left = OpenDescriptorsUnder(bbs_.Root.Path());
    EXPECT_TRUE(left.empty()) << context << " left open:" << Listed(left);
  }

  Bbs bbs_;
  Snapshot before_;
  long cleanReads_ = 0;
  long cleanWrites_ = 0;
  std::vector<std::string> cleanWrittenNames_;
};

// A full disk at each write in turn (the node file, the swap file, the cache, a new
// description file, the list): a WRITE error and exit code 2 for a data file, a run-time error
// for the program's own files, some of them met in the shut-down handlers.
TEST_P(StoppedRuns, GiveBackEveryDescriptorAtEachFailedWrite) {
  ASSERT_GT(cleanWrites_, 0);
  for (long k = 1; k <= cleanWrites_ && !HasFailure(); ++k) {
    FaultInjectingFiles files;
    files.FillDiskAtWrite(static_cast<int>(k));
    StoppedRun(files, "disk full at write " + std::to_string(k));
  }
}

// A stop thrown out of the file service at each read in turn, as a stop that does not come
// from the call's result does, reaches every place a run can stop: while the configuration,
// the area list, the cache, a directory or bypass.dir is open.
TEST_P(StoppedRuns, GiveBackEveryDescriptorAtEachRead) {
  ASSERT_GT(cleanReads_, 1);
  for (long k = 2; k <= cleanReads_ && !HasFailure(); ++k) {
    FaultInjectingFiles files;
    files.StopAfterReads(k - 1);
    StoppedRun(files, "stopped at read " + std::to_string(k));
  }
}

// The configuration files above all: the report opens them first and keeps them to its end,
// so every stop of the report finds them open.
TEST_P(StoppedRuns, CloseTheConfigurationFiles) {
  FaultInjectingFiles files;
  auto list = std::find(cleanWrittenNames_.begin(), cleanWrittenNames_.end(), "filelist.txt");
  ASSERT_NE(list, cleanWrittenNames_.end());
  files.FillDiskAtWrite(static_cast<int>(list - cleanWrittenNames_.begin() + 1));
  RunResult r = StoppedRun(files, "disk full while the list is written");
  EXPECT_EQ(r.ExitCode, kShortWrite) << Tail(r.Console);
  for (const std::string& t : OpenDescriptorsUnder(bbs_.Root.Path())) {
    EXPECT_EQ(t.find("CONFIG.SL2"), std::string::npos) << t;
    EXPECT_EQ(t.find("NODES.SL2"), std::string::npos) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, StoppedRuns, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "CacheLoaded" : "CacheMade");
                         });

}  // namespace
}  // namespace rostram::test
