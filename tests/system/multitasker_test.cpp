/*
 * Checks which environment code DetectMultitasker leaves in the global Multitasker, and which
 * release call ReleaseTimeSlice then makes for that code. Each test builds a FakeMultitasker that
 * supplies canned answers and counts the probes and calls that reach it. Multitasker, TimingMode
 * and SliceCallSupported are globals that carry over between tests, so a test presets the ones its
 * checks rely on.
 */
#include "system/multitasker.h"

#include <gtest/gtest.h>

#include "doubles/fake_multitasker.h"
#include "system/delay.h"

namespace rostram::test {
namespace {

struct ProbeCase {
  const char* Name;
  std::uint8_t Desqview;
  std::uint8_t WindowsEnhanced;
  std::uint8_t DosMajor;
  std::uint16_t WindowsStandard;
  std::uint8_t DoubleDos;
  std::uint8_t Expected;
};

// Answers that mean no DESQview and no Windows standard mode: the first row has both, with DOS 6
// and zeros elsewhere, and expects code 0.
constexpr std::uint8_t kNoDv = 0xFF;
constexpr std::uint16_t kNoWin = 0x4680;

// Rows in which two probes would answer fix the order of precedence: DESQview, Windows enhanced,
// OS/2, Windows standard, DoubleDOS. For example, enhanced answer 0x04 with DOS major 20 must give
// 4, not 5.
const ProbeCase kProbeCases[] = {
    {"nothing answers", kNoDv, 0x00, 6, kNoWin, 0, 0},
    {"DESQview", 0x01, 0x00, 6, kNoWin, 0, 2},
    {"DESQview before Windows enhanced", 0x00, 0x03, 6, kNoWin, 0, 2},
    {"Windows enhanced", kNoDv, 0x03, 6, kNoWin, 0, 4},
    {"Windows enhanced answering FFh", kNoDv, 0xFF, 6, kNoWin, 0, 4},
    {"AL 80h is no Windows enhanced", kNoDv, 0x80, 6, kNoWin, 0, 0},
    {"Windows enhanced before OS/2", kNoDv, 0x04, 20, kNoWin, 0, 4},
    {"OS/2", kNoDv, 0x00, 20, kNoWin, 0, 5},
    {"DOS 10 is not OS/2", kNoDv, 0x00, 10, kNoWin, 0, 0},
    {"OS/2 before Windows standard", kNoDv, 0x00, 20, 0, 0, 5},
    {"Windows standard", kNoDv, 0x00, 6, 0, 0, 3},
    {"Windows standard before DoubleDOS", kNoDv, 0x00, 6, 0, 1, 3},
    {"DoubleDOS", kNoDv, 0x00, 6, kNoWin, 0x80, 1},
};

TEST(DetectMultitasker, FindsTheFirstEnvironmentThatAnswers) {
  for (const ProbeCase& c : kProbeCases) {
    SCOPED_TRACE(c.Name);
    FakeMultitasker probes;
    probes.DesqviewAnswer = c.Desqview;
    probes.WindowsEnhancedAnswer = c.WindowsEnhanced;
    probes.DosMajorAnswer = c.DosMajor;
    probes.WindowsStandardAnswer = c.WindowsStandard;
    probes.DoubleDosAnswer = c.DoubleDos;
    // 99 is not a code in the table, so a detection that left the variable alone would fail even
    // where 0 is expected.
    Multitasker = 99;
    DetectMultitasker();
    EXPECT_EQ(Multitasker, c.Expected);
  }
}

TEST(DetectMultitasker, StopsProbingOnceOneAnswers) {
  FakeMultitasker probes;
  probes.WindowsEnhancedAnswer = 0x03;
  DetectMultitasker();
  EXPECT_EQ(probes.DesqviewProbes, 1);
  EXPECT_EQ(probes.WindowsEnhancedProbes, 1);
  EXPECT_EQ(probes.DosMajorProbes, 0);
  EXPECT_EQ(probes.WindowsStandardProbes, 0);
  EXPECT_EQ(probes.DoubleDosProbes, 0);
}

TEST(DetectMultitasker, SetsTimingModeOneAndTrustsTheSliceCallAgain) {
  // 0xFF means no DESQview and 0x00 finds it, so both globals must be reset whichever way that
  // probe goes.
  for (std::uint8_t desqview : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
    FakeMultitasker probes;
    probes.DesqviewAnswer = desqview;
    TimingMode = 0;
    SliceCallSupported = false;
    DetectMultitasker();
    EXPECT_EQ(TimingMode, 1);
    EXPECT_TRUE(SliceCallSupported);
  }
}

struct ReleaseCounts {
  int Desqview, DoubleDos, Multiplex, Idle;
};

ReleaseCounts Counts(const FakeMultitasker& m) {
  return {m.DesqviewReleases, m.DoubleDosReleases, m.MultiplexReleases, m.DosIdles};
}

void ExpectCounts(const FakeMultitasker& m, ReleaseCounts expected) {
  ReleaseCounts got = Counts(m);
  EXPECT_EQ(got.Desqview, expected.Desqview);
  EXPECT_EQ(got.DoubleDos, expected.DoubleDos);
  EXPECT_EQ(got.Multiplex, expected.Multiplex);
  EXPECT_EQ(got.Idle, expected.Idle);
}

TEST(ReleaseTimeSlice, UnsupportedMultiplexCallIsTriedOnceThenOnlyIdle) {
  // These codes have no release call of their own and share the multiplex call.
  for (std::uint8_t code : {0, 3, 4, 5}) {
    SCOPED_TRACE(static_cast<int>(code));
    FakeMultitasker release;
    release.MultiplexAnswer = 0x80;
    Multitasker = code;
    SliceCallSupported = true;
    ReleaseTimeSlice();
    // The first release tries the multiplex call, gets 0x80, clears the flag and idles instead.
    // The two later ones skip straight to idling, which makes 1 multiplex call and 3 idles.
    ExpectCounts(release, {0, 0, 1, 1});
    EXPECT_FALSE(SliceCallSupported);
    ReleaseTimeSlice();
    ReleaseTimeSlice();
    ExpectCounts(release, {0, 0, 1, 3});
  }
}

TEST(ReleaseTimeSlice, SupportedMultiplexCallIsUsedEveryTimeWithoutIdle) {
  FakeMultitasker release;
  release.MultiplexAnswer = 0x00;
  Multitasker = 0;
  SliceCallSupported = true;
  for (int i = 0; i < 3; ++i) ReleaseTimeSlice();
  ExpectCounts(release, {0, 0, 3, 0});
  EXPECT_TRUE(SliceCallSupported);
}

TEST(ReleaseTimeSlice, DesqviewAndDoubleDosUseTheirOwnCallAndLeaveTheFlag) {
  struct Case {
    std::uint8_t Code;
    ReleaseCounts Expected;
  };
  for (const Case& c : {Case{2, {2, 0, 0, 0}}, Case{1, {0, 2, 0, 0}}}) {
    for (bool supported : {true, false}) {
      FakeMultitasker release;
      // This answer would clear SliceCallSupported if the multiplex call were made, so an
      // unchanged flag shows that it was not.
      release.MultiplexAnswer = 0x80;
      Multitasker = c.Code;
      SliceCallSupported = supported;
      ReleaseTimeSlice();
      ReleaseTimeSlice();
      ExpectCounts(release, c.Expected);
      EXPECT_EQ(SliceCallSupported, supported);
    }
  }
}

}  // namespace
}  // namespace rostram::test
