// The built program started as a careless caller or a tight host starts it: with standard
// descriptors closed, and under a file-size limit. Nothing of the BBS is harmed, and the run
// either makes its list or stops as on a full disk with the previous list kept.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <thread>

#include "reliability/harness.h"
#include "reliability/tmpfile_refused.h"

namespace rostram::test {
namespace {

const std::string kPreviousList = "the list of the run before\r\n";

std::string GamesTree(const Bbs& b) {
  return b.Host("C:\\FILES\\GAMES\\GAMES.SL2");
}

// --- Closed standard descriptors --------------------------------------------------------------

// The standard installation with one more directory, on drive D:, which is not mapped: the
// run then writes to standard error as well as to the console.
void InstallWithUnmappedDrive(Bbs& bbs) {
  StandardInstallation(bbs, /*nodes=*/2);
  test::DirectoryInstall cdrom = Directory("CDROM", 1);
  cdrom.Area.Path = "C:\\CDROM\\";
  cdrom.WriteTree = false;
  cdrom.WriteDesc = false;
  bbs.Installation.Directories.push_back(cdrom);
  bbs.Write();
  ByteVector list = test::ReadWholeFile<ByteVector>(bbs.Layout.FileDirList);
  const std::string from = "C:\\CDROM\\";
  auto at = std::search(list.begin(), list.end(), from.begin(), from.end());
  ASSERT_NE(at, list.end());
  *at = 'D';
  test::WriteWholeFile(bbs.Layout.FileDirList, list);
}

std::string LinkOf(const std::string& path) {
  char target[PATH_MAX];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// What descriptors 0, 1 and 2 of the process lead to once it holds `file` open (it then has
// every file of the run's first stage open too); empty when that was not seen in time.
std::vector<std::string> StandardDescriptorsOnceOpen(pid_t pid, const std::string& file) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
      if (!LinkOf(e.path().string()).ends_with("/" + file)) continue;
      return {LinkOf(fds + "/0"), LinkOf(fds + "/1"), LinkOf(fds + "/2")};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

struct ClosedCase {
  const char* What;
  std::vector<int> Closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.What;
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// A node holds GAMES's tree file while the run starts, so the run waits with its files open
// and the test can see what the standard descriptors lead to; then the node goes away and the
// run ends. No data file may be given a standard descriptor, none may change, and the list is
// the one of a run with every descriptor open.
TEST_P(ClosedDescriptors, NoBbsFileTakesTheirPlaceAndTheListIsMade) {
  const ClosedCase& c = GetParam();
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the descriptors in";
  Bbs bbs;
  InstallWithUnmappedDrive(bbs);
  ChildResult baseline = RunRostram(bbs);
  ASSERT_EQ(baseline.ExitCode, 0) << baseline.Output;
  ASSERT_NE(baseline.Output.find("rostram: drive D: is not mapped"), std::string::npos);
  const std::string expected = test::ReadWholeFile(bbs.Report());
  const Snapshot drive = TakeSnapshot(bbs.DriveC);
  const std::string root = fs::canonical(bbs.Root.Path()).string();

  Child node = StartBeside(bbs, {Tool("rostram-node"), "hold", GamesTree(bbs), "0", "0", "60"});
  ASSERT_EQ(ReadLine(node), "held");
  ChildSetup setup = RunSetup();
  setup.Closed = c.Closed;
  setup.WithoutPreload = true;
  Child run = StartRostram(bbs, setup);
  const std::vector<std::string> standard = StandardDescriptorsOnceOpen(run.Pid, "GAMES.SL2");
  kill(node.Pid, SIGKILL);
  FinishChild(node);
  ChildResult f = FinishChild(run);

  EXPECT_EQ(f.ExitCode, 0) << f.Output;
  ASSERT_EQ(standard.size(), 3u) << "the run was not seen with GAMES.SL2 open";
  for (int fd = 0; fd < 3; ++fd) {
    EXPECT_NE(standard[fd].rfind(root, 0), 0u)
        << "descriptor " << fd << " is a file of the run: " << standard[fd];
  }
  EXPECT_EQ(Differences(drive, TakeSnapshot(bbs.DriveC)), std::vector<std::string>{});
  EXPECT_TRUE(Undated(test::ReadWholeFile(bbs.Report())) == Undated(expected));
  const bool errorOpen = std::find(c.Closed.begin(), c.Closed.end(), 2) == c.Closed.end();
  if (errorOpen) {
    EXPECT_NE(f.Output.find("rostram: drive D: is not mapped"), std::string::npos) << f.Output;
  }
}

INSTANTIATE_TEST_SUITE_P(Standard, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"Input", {0}}, ClosedCase{"Output", {1}},
                                           ClosedCase{"Error", {2}}, ClosedCase{"All", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<ClosedCase>& i) {
                           return std::string(i.param.What);
                         });

// --- A file-size limit ------------------------------------------------------------------------

constexpr rlim_t kFileSizeLimit = 64 * 1024;

class FileSizeLimit : public ::testing::TestWithParam<bool> {};

// The limit lies far below the list and above every other file the run writes (the node file,
// the cache, the swap file), so it is the list's write that fails, as on a full disk: run-time
// error 101 in the usual form, the previous list kept and nothing else of the run left.
// With the parameter true, unnamed files are refused and the run works with named temporaries.
TEST_P(FileSizeLimit, IsAFullDiskAndKeepsThePreviousList) {
  const bool named = GetParam();
  if (named && !UnnamedFilesCanBeRefused()) GTEST_SKIP() << "no seccomp filters here";
  Bbs bbs;
  StandardInstallation(bbs, /*nodes=*/1, /*filesPerDirectory=*/1500);
  bbs.Write();
  ChildSetup setup = RunSetup();
  setup.WithoutPreload = true;
  setup.InChild = named ? RefuseUnnamedFiles : nullptr;
  ChildResult clean = RunRostram(bbs, setup);
  ASSERT_EQ(clean.ExitCode, 0) << clean.Output;
  ASSERT_GT(fs::file_size(bbs.Report()), 2 * kFileSizeLimit);
  for (const std::string& written : {bbs.Layout.NodesFile, bbs.Layout.FileDirCache}) {
    ASSERT_LT(fs::file_size(written), kFileSizeLimit) << written;
  }
  test::WriteWholeFile(bbs.Report(), kPreviousList);
  const Snapshot before = TakeSnapshot(bbs.Root.Path());

  setup.FileSizeLimit = kFileSizeLimit;
  ChildResult f = RunRostram(bbs, setup);

  EXPECT_EQ(f.Signal, 0) << "the limit killed the run";
  EXPECT_EQ(f.ExitCode, 101) << Tail(f.Output);
  const std::size_t line = f.Output.find("Runtime error 101 at ");
  ASSERT_NE(line, std::string::npos) << Tail(f.Output);
  EXPECT_NE(f.Output.find("filelist.txt", line), std::string::npos) << Tail(f.Output);
  EXPECT_TRUE(test::ReadWholeFile(bbs.Report()) == kPreviousList);
  EXPECT_EQ(Differences(before, TakeSnapshot(bbs.Root.Path())), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(bbs.RunDir + "/TEMPF.$$$"));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FileSizeLimit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Named" : "Unnamed");
                         });

}  // namespace
}  // namespace rostram::test
