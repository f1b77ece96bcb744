// The built program told to end by SIGTERM, SIGINT or SIGHUP: at seeded moments of a long
// run, while it waits for a region a node holds, and while its console output waits for a
// reader. It ends as a stop does: exit code 128 + the signal number after its shut-down, the
// list and the cache the old ones (or, signalled at its very end, whole new ones), and nothing
// of the run left on disk. Each case runs with unnamed temporary files and with the named
// ones a file system without O_TMPFILE makes the program use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "reliability/harness.h"
#include "reliability/tmpfile_refused.h"
#include "support/traced_child.h"

namespace rostram::test {
namespace {

const std::string kPreviousList = "the list of the run before\r\n";

struct SignalCase {
  int Number;
  const char* Name;
};

constexpr SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string EndedLine(const SignalCase& s) {
  return "rostram: run ended by " + std::string(s.Name) + " (exit code " +
         std::to_string(128 + s.Number) + ")\n";
}

// True once the process has handlers for all three signals (the program's own, not those of
// the test process it was forked from, which has none): from then on a signal is its to take.
bool CatchesStopSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    for (const SignalCase& s : kSignals) {
      if ((caught & (1ULL << (s.Number - 1))) == 0) return false;
    }
    return true;
  }
  return false;
}

bool HoldsOpen(pid_t pid, const std::string& name) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fds, ec)) {
    std::error_code linkError;
    fs::path target = fs::read_symlink(e.path(), linkError);
    if (!linkError && target.filename() == name) return true;
  }
  return false;
}

bool AwaitOpen(pid_t pid, const std::string& name) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (HoldsOpen(pid, name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Whether the run directory holds anything but the list: the named temporaries of the new
// list and of the swap file, where unnamed files are refused.
bool HoldsTemporaries(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != "filelist.txt") return true;
  }
  return false;
}

std::string GamesTree(const Bbs& b) {
  return b.Host("C:\\FILES\\GAMES\\GAMES.SL2");
}

// The signal, and whether unnamed files are refused to the run.
class SignalledRun : public ::testing::TestWithParam<std::tuple<SignalCase, bool>> {
 protected:
  void SetUp() override {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc to follow the run in";
    if (Named() && !UnnamedFilesCanBeRefused()) GTEST_SKIP() << "no seccomp filters here";
    setup_.InChild = Named() ? RefuseUnnamedFiles : nullptr;
  }

  const SignalCase& Signal() const { return std::get<0>(GetParam()); }
  bool Named() const { return std::get<1>(GetParam()); }
  int SignalledExit() const { return 128 + Signal().Number; }

  // The case's setup with the test as the run's tracer.
  ChildSetup Traced() const {
    ChildSetup traced = setup_;
    traced.InChild = [named = Named()] {
      return (!named || RefuseUnnamedFiles()) && BecomeTraced();
    };
    return traced;
  }

  // Every file under the installation as before the run or, where the run got that far, as
  // after a whole one (the list compared without its date); none of those before is gone.
  void ExpectOldOrWhole(const Snapshot& before, const Snapshot& after, const std::string& context) {
    const Snapshot now = TakeSnapshot(bbs_.Root.Path());
    for (const auto& [name, state] : now) {
      auto b = before.find(name);
      auto a = after.find(name);
      auto sameList = [&](const FileState& x) {
        return name == "run/filelist.txt" &&
               Undated(std::string(x.Bytes.begin(), x.Bytes.end())) ==
                   Undated(std::string(state.Bytes.begin(), state.Bytes.end()));
      };
      EXPECT_TRUE((b != before.end() && b->second == state) ||
                  (a != after.end() && (a->second == state || sameList(a->second))))
          << context << ": " << name << " is damaged or left behind";
    }
    for (const auto& [name, state] : before) {
      EXPECT_TRUE(now.count(name)) << context << ": " << name << " is gone";
    }
  }

  void ExpectNextRunClean() {
    ChildResult next = RunRostram(bbs_, setup_);
    EXPECT_EQ(next.ExitCode, 0) << Tail(next.Output);
    EXPECT_TRUE(IsWholeReport(test::ReadWholeFile(bbs_.Report())));
  }

  Bbs bbs_;
  ChildSetup setup_ = RunSetup();
};

// The signal comes at a seeded point of the run after the program caught the signals, within
// the system calls a whole run makes: in the start-up, the index build or the walk of the
// directories; and at each call around the one that gives the new list its name, where the
// run publishes and shuts down. A point counted in calls is the same one on a busy machine,
// where a moment on the clock lands anywhere.
TEST_P(SignalledRun, AtSeededMomentsOfALongRun) {
  if (std::string why = NoTracing(); !why.empty()) GTEST_SKIP() << why;
  StandardInstallation(bbs_, /*nodes=*/1, /*filesPerDirectory=*/5000);
  AddDirectories(bbs_.Installation, "MORE", 30, 2, 200);
  bbs_.Write();
  test::WriteWholeFile(bbs_.Report(), kPreviousList);
  const Snapshot before = TakeSnapshot(bbs_.Root.Path());
  const CallsOfARun clean = FollowRun(bbs_, Traced(), CatchesStopSignals);
  ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Output;
  ASSERT_TRUE(clean.Calls > 0 && clean.ListNamed > 0) << "the clean run could not be followed";
  const Snapshot after = TakeSnapshot(bbs_.Root.Path());

  const std::vector<long> points =
      PointsOf(clean, 8, 20261223 + Signal().Number * 2 + (Named() ? 1 : 0));
  int signalled = 0;
  for (const long at : points) {
    RestoreSnapshot(bbs_.Root.Path(), before);
    const std::string context = std::string(Signal().Name) + " at call " + std::to_string(at) +
                                " of " + std::to_string(clean.Calls);
    Child p = StartRostram(bbs_, Traced());
    const bool sent = SignalAtCall(p, CatchesStopSignals, at, Signal().Number);
    ChildResult f = FinishChild(p);
    EXPECT_EQ(f.Signal, 0) << context << ": the signal killed the run";
    if (f.ExitCode == SignalledExit()) {
      ++signalled;
      EXPECT_TRUE(sent) << context;
      EXPECT_NE(f.Output.find(EndedLine(Signal())), std::string::npos) << context << Tail(f.Output);
    } else {
      EXPECT_EQ(f.ExitCode, 0) << context << Tail(f.Output);
    }
    ExpectOldOrWhole(before, after, context);
    if (HasFailure()) break;
  }
  EXPECT_GT(signalled, 0);
  std::printf("[ tally    ] %s: %d of %zu runs ended by the signal\n", Signal().Name, signalled,
              points.size());
  RestoreSnapshot(bbs_.Root.Path(), before);
  ExpectNextRunClean();
}

// A node holds GAMES's tree for a minute; the run, with its list and swap file made, waits for
// it and is signalled meanwhile. It ends at once instead of waiting the minute out, and the
// cache of the run before stays as it was.
TEST_P(SignalledRun, WhileWaitingForARegionANodeHolds) {
  StandardInstallation(bbs_, /*nodes=*/2);
  bbs_.Write();
  ChildResult clean = RunRostram(bbs_, setup_);
  ASSERT_EQ(clean.ExitCode, 0) << clean.Output;
  ASSERT_TRUE(fs::exists(bbs_.Layout.FileDirCache));
  test::WriteWholeFile(bbs_.Report(), kPreviousList);
  const Snapshot before = TakeSnapshot(bbs_.Root.Path());

  Child node = StartBeside(bbs_, {Tool("rostram-node"), "hold", GamesTree(bbs_), "0", "0", "60"});
  ASSERT_EQ(ReadLine(node), "held");
  Child run = StartRostram(bbs_, setup_);
  const bool waiting = AwaitOpen(run.Pid, "GAMES.SL2");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const bool temporariesSeen = HoldsTemporaries(bbs_.RunDir);
  const auto signalledAt = std::chrono::steady_clock::now();
  kill(run.Pid, Signal().Number);
  ChildResult f = FinishChild(run);
  const double afterSignal =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalledAt).count();
  kill(node.Pid, SIGKILL);
  FinishChild(node);

  ASSERT_TRUE(waiting) << "the run never opened GAMES.SL2";
  EXPECT_EQ(temporariesSeen, Named()) << "the run did not make its files the way the case asks";
  EXPECT_EQ(f.Signal, 0) << "the signal killed the run";
  EXPECT_EQ(f.ExitCode, SignalledExit()) << Tail(f.Output);
  EXPECT_NE(f.Output.find(EndedLine(Signal())), std::string::npos) << Tail(f.Output);
  EXPECT_LT(afterSignal, 10.0) << "the run went on waiting";
  EXPECT_TRUE(test::ReadWholeFile(bbs_.Report()) == kPreviousList);
  ExpectOldOrWhole(before, before, "while waiting");
  ExpectNextRunClean();
}

// The console is a pipe nobody reads, and the run is blocked writing into it when the signal
// comes: the write is cut short and the run ends as a stop does (its last lines reach the pipe
// once it is read again).
TEST_P(SignalledRun, WhileTheConsoleWaitsForAReader) {
  StandardInstallation(bbs_, /*nodes=*/1, /*filesPerDirectory=*/2);
  AddDirectories(bbs_.Installation, "AREA", 1000, 4, 1);
  bbs_.Write();
  test::WriteWholeFile(bbs_.Report(), kPreviousList);
  const Snapshot before = TakeSnapshot(bbs_.Root.Path());
  ChildResult clean = RunRostram(bbs_, setup_);
  ASSERT_EQ(clean.ExitCode, 0) << Tail(clean.Output);
  const Snapshot after = TakeSnapshot(bbs_.Root.Path());
  RestoreSnapshot(bbs_.Root.Path(), before);

  Child run = StartRostram(bbs_, setup_);
  const int capacity = fcntl(run.Out, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  ASSERT_GT(clean.Output.size(), static_cast<std::size_t>(capacity));
  // The pipe keeps whole pages: a line that does not fit into the last one waits while less
  // than a page of the capacity is free.
  bool full = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !full && std::chrono::steady_clock::now() < deadline;) {
    int pending = 0;
    full = ioctl(run.Out, FIONREAD, &pending) == 0 && pending > capacity - 4096;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(run.Pid, Signal().Number);
  ChildResult f = FinishChild(run);

  ASSERT_TRUE(full) << "the console never filled the pipe";
  EXPECT_EQ(f.Signal, 0) << "the signal killed the run";
  EXPECT_EQ(f.ExitCode, SignalledExit()) << Tail(f.Output);
  EXPECT_NE(f.Output.find(EndedLine(Signal())), std::string::npos) << Tail(f.Output);
  EXPECT_TRUE(test::ReadWholeFile(bbs_.Report()) == kPreviousList);
  ExpectOldOrWhole(before, after, "console full");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun,
                         ::testing::Combine(::testing::ValuesIn(kSignals), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<SignalCase, bool>>& i) {
                           return std::string(std::get<0>(i.param).Name) +
                                  (std::get<1>(i.param) ? "Named" : "Unnamed");
                         });

}  // namespace
}  // namespace rostram::test
