// The outputs' tasks on helper threads: each runs once, and the run's first stop, a task's or a
// signal's, is raised on the caller's thread once every helper has ended.
#include "export/output_tasks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

#include "platform/signals.h"
#include "platform/stop.h"

namespace rostram::test {
namespace {

// A task that goes on until the run calls its helpers off (each pass is a stop point).
void UntilCalledOff() {
  for (;;) {
    TakeSignalStop();
    usleep(100);
  }
}

int StopOf(const std::vector<OutputTask>& tasks, unsigned threads) {
  try {
    RunOutputTasks(tasks, threads);
  } catch (const ProgramStop& stop) {
    return stop.ExitCode;
  }
  return 0;
}

TEST(OutputTasksTest, EachTaskRunsOnceOnAnyNumberOfThreads) {
  for (const unsigned threads : {1u, 3u, 8u}) {
    std::vector<std::atomic<int>> runs(50);
    std::vector<OutputTask> tasks;
    for (auto& r : runs) tasks.emplace_back([&r] { ++r; });
    RunOutputTasks(tasks, threads);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1) << threads << " threads";
  }
}

// A failing task stops the others at their next stop point, and no later task starts.
TEST(OutputTasksTest, TheFirstStopOfATaskIsTheRunsAndCallsTheOthersOff) {
  struct Case {
    const char* what;
    OutputTask fail;
    int exitCode;
  };
  const Case cases[] = {
      {"a run-time error", [] { RunTimeError(29, "write page"); }, 29},
      {"memory exhausted", [] { throw std::bad_alloc(); }, kHeapOverflow},
      {"a stop", [] { StopProgram(2); }, 2},
  };
  for (const Case& c : cases) {
    std::atomic<int> late{0};
    std::vector<OutputTask> tasks = {UntilCalledOff, UntilCalledOff, c.fail};
    for (int i = 0; i < 20; ++i) tasks.emplace_back([&late] { ++late; });
    EXPECT_EQ(StopOf(tasks, 3), c.exitCode) << c.what;
    EXPECT_EQ(late.load(), 0) << c.what;
    EXPECT_FALSE(HelpersAreCalledOff()) << c.what;
  }
}

// The signal's handlers as rostram installs them, and the dispositions found put back.
class SignalledTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], nullptr, &found_[i]);
    CatchStopSignals();
    StartSignalStops();
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &found_[i], nullptr);
    StartSignalStops();
  }
  static constexpr int kSignals[4] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};
  struct sigaction found_[4] = {};
};

// The signal comes while the helpers work; the caller's thread takes it, as 128 + its number.
TEST_F(SignalledTasksTest, ASignalDuringTheTasksIsTheRunsStop) {
  const std::vector<OutputTask> tasks = {UntilCalledOff, [] { kill(getpid(), SIGTERM); },
                                         UntilCalledOff};
  EXPECT_EQ(StopOf(tasks, 3), kSignalExitBase + SIGTERM);
}

}  // namespace
}  // namespace rostram::test
