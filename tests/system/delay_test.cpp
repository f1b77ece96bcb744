/*
 * Checks how long WaitTicks waits, which clock it reads and what ends it early, and how
 * AdvanceDate moves the date. Most tests script a FakeClock, set the global TimingMode, run one
 * wait and then compare the counted releases and readings with numbers worked out by hand. The
 * signal tests raise a signal before or during a wait and turn the resulting ProgramStop into an
 * exit code. The last two run on the host's real clock and measure elapsed and processor time.
 */
#include "system/delay.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "doubles/fake_clock.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "support/caught_signals.h"
#include "system/multitasker.h"

namespace rostram::test {
namespace {

class WaitTicksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DetectMultitasker();  // on the clock's multitasker: code 0, multiplex release supported
    clock.ReadingLimit = 100'000;
  }
  int Releases() const { return clock.Multitasker.ReleaseCalls(); }
  FakeClock clock;
};

struct StepCase {
  std::uint8_t Mode;
  std::int16_t Count;
  int Releases;
  int Readings;
};

// Each reading moves the fake clock on by one tick and one hundredth.
const StepCase kStepCases[] = {
    {0, 9, 9, 11},
    {0, 4, 4, 6},
    {0, 0, 1, 3},
    {0, -7, 1, 3},
    {1, 9, 49, 51},
    {1, 4, 22, 24},
    {1, 1, 5, 7},
    {1, 0, 1, 3},
    {1, -9, 1, 3},
    {2, 9, 9, 11},
    {2, 0, 1, 3},
    {2, -1, 1, 3},
    {3, 9, 0, 0},
    {255, 9, 0, 0},
    {3, -1, 0, 0},
    // Counts beyond 6553 ticks keep their length instead of wrapping to a negative count.
    {1, 7000, 38500, 38502},
};

// Two readings find the first edge, then each release is followed by one reading, so readings are
// releases plus 2. Modes 0 and 2 release once per tick. Mode 1 counts hundredths, 11 for every 2
// ticks, rounded down: 9 ticks give 99 / 2 = 49, and 7000 give 38500. A zero or negative count
// still waits for one step. Modes 3 and 255 neither release nor read.
TEST_F(WaitTicksTest, WaitsItsCountAfterTheFirstEdgeInEveryMode) {
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.Mode} << " count " << c.Count);
    FakeClock fresh;
    // The longest case takes 38502 readings, so the limit has to stay above that.
    fresh.ReadingLimit = 100'000;
    TimingMode = c.Mode;
    WaitTicks(c.Count);
    EXPECT_EQ(fresh.Multitasker.ReleaseCalls(), c.Releases);
    EXPECT_EQ(fresh.Readings(), c.Readings);
    ASSERT_EQ(fresh.Waits.size(), 1u);
    EXPECT_EQ(fresh.Waits[0], c.Count);
  }
}

// A wait answers how long it took on its clock, in ticks: what callers add up to know how long
// they have waited in all.
TEST_F(WaitTicksTest, AnswersTheTicksThatPassedOnItsClock) {
  struct Case {
    std::uint8_t Mode;
    std::int16_t Count;
    std::int32_t Waited;
  };
  // Mode 1 answers in ticks too: its 49 hundredths are 8.9 ticks and count as 9, while the single
  // hundredth of count 0 is 0.18 ticks and counts as 0. The same count in mode 0 waits a whole
  // tick and answers 1.
  for (const Case& c : {Case{0, 9, 9}, Case{0, 0, 1}, Case{1, 9, 9}, Case{1, 4, 4}, Case{1, 0, 0},
                        Case{2, 9, 9}, Case{2, -1, 1}, Case{3, 9, 0}, Case{255, 9, 0}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.Mode} << " count " << c.Count);
    FakeClock fresh;
    TimingMode = c.Mode;
    EXPECT_EQ(WaitTicks(c.Count), c.Waited);
  }
  // A clock that jumps (the program was stopped a while) counts the jump, from the first edge.
  TimingMode = 2;
  clock.TickStep = 0;
  // The edge is at 101, so the jump to 140 makes 39 ticks, well past the 9 asked for.
  clock.CounterScript = {100, 101, 140};
  EXPECT_EQ(WaitTicks(9), 39);
}

TEST_F(WaitTicksTest, ReadsOnlyTheClockOfItsMode) {
  TimingMode = 0;
  WaitTicks(2);
  TimingMode = 1;
  WaitTicks(2);
  TimingMode = 2;
  WaitTicks(2);
  // Two ticks take 2 + 2 readings in modes 0 and 2, and 2 + 11 in mode 1.
  EXPECT_EQ(clock.TimeOfDayReadings, 4);
  EXPECT_EQ(clock.HundredthReadings, 13);
  EXPECT_EQ(clock.CounterReadings, 4);
}

TEST_F(WaitTicksTest, TheFirstEdgeIsAwaitedWithoutReleasing) {
  TimingMode = 1;
  // The reference is 5 and the edge comes with the fourth reading, 6; none of these four is paired
  // with a release.
  clock.HundredthScript = {5, 5, 5, 6};
  WaitTicks(9);
  EXPECT_EQ(Releases(), 49);
  EXPECT_EQ(clock.HundredthReadings, 4 + 49);
}

TEST_F(WaitTicksTest, HundredthsThatPassASecondCountTheStepAcrossIt) {
  TimingMode = 1;
  // 97 to 3 counts 6; then 4 .. 8 make up the 11 hundredths of 2 ticks.
  clock.HundredthScript = {96, 97, 3};
  WaitTicks(2);
  // One release leads to the reading of 3 and five more to 4 through 8.
  EXPECT_EQ(Releases(), 6);
}

TEST_F(WaitTicksTest, LargeStepsEndTheWaitAtTheFirstReadingPastIt) {
  TimingMode = 1;
  clock.HundredthStep = 10;
  WaitTicks(9);  // 49 hundredths: after 10, 20, 30, 40 and 50
  EXPECT_EQ(Releases(), 5);
}

TEST_F(WaitTicksTest, TimeThatPassesWhileReleasingCountsToo) {
  TimingMode = 2;
  clock.TickStep = 0;
  clock.CounterScript = {100, 101};
  // The counter moves only during releases: 104, 107 and 110 follow the edge at 101, and 110 is
  // the first at least 9 past it.
  clock.ReleaseTickStep = 3;
  WaitTicks(9);
  EXPECT_EQ(Releases(), 3);
}

struct TimeOfDayCase {
  const char* Name;
  std::deque<FakeClock::TimeOfDayReading> Script;
  std::int16_t Count;
  int Releases;
  std::size_t DatesSet;
};

// The second reading is the edge in each script, and the clock runs on by itself after the last
// entry. In the midnight case the step from 1573039 to 0 counts as one tick, so readings 0 through
// 8 make up the 9. A second number of 1 in a reading is the midnight flag, and each one seen moves
// the date on once, even before the wait proper has begun.
const TimeOfDayCase kTimeOfDayCases[] = {
    {"low word wraps past 65535", {{0x1FFFD}, {0x1FFFE}, {0x1FFFF}, {0x20000}}, 9, 9, 0},
    {"count restarts at midnight", {{1573038}, {1573039}, {0, 1}, {1}}, 9, 9, 1},
    {"midnight seen while awaiting the edge", {{1000, 1}, {1001}}, 9, 9, 1},
    {"midnight on the reference and the edge", {{1000, 1}, {1001, 1}}, 2, 2, 2},
    {"a long step ends the wait", {{1000}, {1001}, {40000}}, 9, 1, 0},
    {"a long step from high to low ends it too", {{1000}, {0x1FF00}, {0x2FFFE}}, 9, 1, 0},
};

TEST_F(WaitTicksTest, TimeOfDayWrapsAndMidnightEndTheWaitOnTime) {
  for (const TimeOfDayCase& c : kTimeOfDayCases) {
    SCOPED_TRACE(c.Name);
    FakeClock fresh;
    fresh.ReadingLimit = 10'000;
    fresh.TimeOfDayScript = c.Script;
    TimingMode = 0;
    WaitTicks(c.Count);
    EXPECT_EQ(fresh.Multitasker.ReleaseCalls(), c.Releases);
    EXPECT_EQ(fresh.DatesSet.size(), c.DatesSet);
  }
}

TEST_F(WaitTicksTest, MidnightFlagMovesTheDateOnOnce) {
  TimingMode = 0;
  clock.Date = {2026, 12, 31};
  clock.MidnightFlag = 1;
  WaitTicks(9);
  // The wait takes eleven readings, yet the flag may be acted on just once.
  ASSERT_EQ(clock.DatesSet.size(), 1u);
  EXPECT_EQ(clock.Date.Year, 2027);
  EXPECT_EQ(clock.Date.Month, 1);
  EXPECT_EQ(clock.Date.Day, 1);
}

TEST_F(WaitTicksTest, OtherModesNeverTouchTheDate) {
  for (std::uint8_t mode : {1, 2}) {
    TimingMode = mode;
    clock.MidnightFlag = 1;
    WaitTicks(3);
    EXPECT_TRUE(clock.DatesSet.empty());
  }
}

TEST_F(WaitTicksTest, TickCounterRestartingAtMidnightDoesNotRunOn) {
  TimingMode = 2;
  // The edge is 1573039 and the restart at 0 counts as one tick. A plain difference would turn
  // hugely negative there and keep the wait going.
  clock.CounterScript = {1573038, 1573039, 0, 1};
  WaitTicks(9);
  EXPECT_EQ(Releases(), 9);
}

TEST_F(WaitTicksTest, EveryWaitIsToldToTheClock) {
  for (std::uint8_t mode : {0, 1, 2, 7}) {
    TimingMode = mode;
    WaitTicks(9);
  }
  // TimingMode is still 7 from the loop.
  WaitTicks(4);
  EXPECT_EQ(clock.WaitsOf(9), 4);
  EXPECT_EQ(clock.WaitsOf(4), 1);
}

struct DateCase {
  DosDate Before;
  DosDate After;
  std::uint16_t February;
};

TEST(AdvanceDate, MovesTheDateOnByOneDay) {
  // The year rule is divisibility by four alone, so 1900 has a February 29. MonthLengths is shared
  // between the calls, and the cases mix leap and common years to show that February is set back
  // to 28 as well as up to 29.
  const DateCase cases[] = {
      {{2024, 2, 28}, {2024, 2, 29}, 29}, {{2023, 2, 28}, {2023, 3, 1}, 28},
      {{2024, 2, 29}, {2024, 3, 1}, 29},  {{1900, 2, 28}, {1900, 2, 29}, 29},
      {{2026, 12, 31}, {2027, 1, 1}, 28}, {{2026, 4, 30}, {2026, 5, 1}, 28},
      {{2026, 1, 15}, {2026, 1, 16}, 28}, {{2026, 1, 31}, {2026, 2, 1}, 28},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Before.Year << "-" << c.Before.Month << "-" << c.Before.Day);
    FakeClock clock;
    clock.Date = c.Before;
    AdvanceDate();
    ASSERT_EQ(clock.DatesSet.size(), 1u);
    EXPECT_EQ(clock.Date.Year, c.After.Year);
    EXPECT_EQ(clock.Date.Month, c.After.Month);
    EXPECT_EQ(clock.Date.Day, c.After.Day);
    EXPECT_EQ(MonthLengths[1], c.February);
  }
}

// The exit code of the stop a wait took; 0 when it ran to its end.
int StopOfWait(std::int16_t count) {
  try {
    WaitTicks(count);
  } catch (const ProgramStop& stop) {
    return stop.ExitCode;
  }
  return 0;
}

// A wait is a stop point of a signal that ends the run: before it reads a clock, and on the
// pass after the signal came while it waited.
class SignalledWait : public WaitTicksTest {
 protected:
  // The signal comes during the nth release of the time slice.
  void RaiseAtRelease(FakeClock& c, int nth, int signal) {
    // The earlier hook is copied before it is replaced, and runs first at each release, so the
    // clock's own behaviour stays. It must not be empty, since calling an empty std::function
    // throws.
    std::function<void()> step = c.Multitasker.OnRelease;
    c.Multitasker.OnRelease = [step, nth, signal, releases = 0]() mutable {
      step();
      // raise returns after the handler has run in this thread, so the signal is already noted
      // when the release ends.
      if (++releases == nth) raise(signal);
    };
  }
  test::CaughtSignals caught;
  test::CaptureStandardError err;
};

TEST_F(SignalledWait, ASignalComingMeanwhileEndsTheWaitAtItsNextPass) {
  for (std::uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(mode));
    StartSignalStops();
    FakeClock fresh;
    fresh.ReadingLimit = 100'000;
    RaiseAtRelease(fresh, 3, SIGINT);
    TimingMode = mode;
    // 130 is 128 plus SIGINT, which is 2. The third release finishes, and the wait stops before a
    // fourth.
    EXPECT_EQ(StopOfWait(9), 130);
    EXPECT_EQ(fresh.Multitasker.ReleaseCalls(), 3);
  }
}

TEST_F(SignalledWait, ASignalBeforeTheWaitEndsItBeforeAnyReading) {
  // Mode 3 is included because a wait that reads no clock must still be a stop point.
  for (std::uint8_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(static_cast<int>(mode));
    StartSignalStops();
    FakeClock fresh;
    TimingMode = mode;
    raise(SIGTERM);
    EXPECT_EQ(StopOfWait(9), 143);
    EXPECT_EQ(fresh.Readings(), 0);
    // The stop comes even before the wait is told to the clock.
    EXPECT_TRUE(fresh.Waits.empty());
  }
}

TEST_F(SignalledWait, InTheShutDownTheWaitRunsItsLength) {
  BeginShutDown();
  RaiseAtRelease(clock, 3, SIGTERM);
  TimingMode = 0;
  // Once the shutdown has begun, the signal at the third release no longer stops the wait: all
  // nine releases follow and no ProgramStop is thrown.
  EXPECT_EQ(StopOfWait(9), 0);
  EXPECT_EQ(Releases(), 9);
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(WaitTicksOnHost, NineTicksTakeHalfASecondAndAlmostNoProcessorTime) {
  DetectMultitasker();
  ASSERT_EQ(Multitasker, 0);
  for (std::uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TimingMode = mode;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    WaitTicks(9);
    const double cpu = CpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Nine ticks at about 18.2 a second are 0.49 seconds, and 0.45 leaves some room below. There
    // is no upper bound, as a busy machine may stretch the wait. A wait that spun instead of
    // sleeping would use nearly all of that time as processor time and fail the second check.
    EXPECT_GE(wall, 0.45);
    EXPECT_LT(cpu, wall / 5);
  }
}

// On the host clock, a wait of ten seconds signalled after a moment ends at once: the signal
// cuts the sleep of the time slice (or of the clock's first edge) short.
TEST(WaitTicksOnHost, ASignalCutsALongWaitShort) {
  test::CaughtSignals caught;
  test::CaptureStandardError err;
  StartSignalStops();
  DetectMultitasker();
  // Taken here so that the signal goes to the waiting thread and interrupts its sleep; inside the
  // lambda, pthread_self would name the signaller.
  const pthread_t waiter = pthread_self();
  for (std::uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(mode));
    StartSignalStops();
    TimingMode = mode;
    std::thread signaller([waiter] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(waiter, SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    // 182 ticks are ten seconds. StopOfWait catches the stop, so the join below is reached;
    // destroying a thread that is still joinable would end the program.
    const int code = StopOfWait(182);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    signaller.join();
    EXPECT_EQ(code, 143);
    EXPECT_LT(wall, 5.0);
  }
}

}  // namespace
}  // namespace rostram::test
