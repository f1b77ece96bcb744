/*
 * Checks region locking and file commits against real files in a fresh directory, with the DOS
 * version, the clock, the console and chosen file errors under the test's control. The DOS version
 * and the locking switch are shared state that RegionLock and CommitFile consult, so a test sets
 * them before the call. Another holder of a region is played by a second open file description,
 * and results are read from return codes, call counts, recorded waits and console text.
 */
#include "recfile/locking.h"

#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "recfile/engine_env.h"
#include "support/caught_signals.h"

namespace rostram::test {
namespace {

class LockingTest : public EngineTest {
 protected:
  // The 64 bytes reach past the 12-byte region that the tests lock, so reads inside that region
  // have data to return.
  void SetUp() override {
    EngineTest::SetUp();
    dir.Write("FILEDIR.SL2", std::string(64, 'x'));
  }
  // Setting the version is not enough: ReadDosVersion has to run afterwards to bring DosVersion up
  // to date.
  void UseDos(std::uint8_t major, std::uint8_t minor) {
    SetDosVersion(DosVersionNumbers{major, minor});
    ReadDosVersion();
  }
};

TEST_F(LockingTest, DosVersionIsTenTimesMajorPlusTenthsOfMinor) {
  struct Case {
    std::uint8_t Major, Minor;
    std::uint16_t Version;
  };
  // The minor number is divided by ten and the remainder dropped: 3.30 gives 30 + 3 = 33, and 3.99
  // gives 30 + 9 = 39, which stays below 4.0's 40.
  for (const Case& c :
       {Case{3, 30, 33}, Case{3, 10, 31}, Case{4, 0, 40}, Case{6, 22, 62}, Case{3, 99, 39}}) {
    UseDos(c.Major, c.Minor);
    EXPECT_EQ(DosVersion, c.Version) << int(c.Major) << "." << int(c.Minor);
  }
}

TEST_F(LockingTest, LockingOffCostsNoCallEvenOnOldDosWithoutShare) {
  // DOS 3.0 and the armed Lock failure would each end the run if RegionLock got that far, so two
  // zero results show that the locking switch is tested first.
  UseDos(3, 0);
  FaultInjectingFiles files;
  files.Fail(FileOp::Lock, 1, 1, "", true);
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  EXPECT_EQ(RegionLock(RegionMode::Lock, f, 0, 12), 0);
  EXPECT_EQ(RegionLock(RegionMode::Unlock, f, 0, 12), 0);
  EXPECT_EQ(files.Calls(FileOp::Lock) + files.Calls(FileOp::Unlock), 0);
  EXPECT_EQ(console.Text(), "");
  files.Close(f);
}

TEST_F(LockingTest, MultiNodeNeedsDos33) {
  for (std::uint8_t minor : {0, 10, 20}) {
    SCOPED_TRACE(int(minor));
    // The stop of the pass before has already run the chain and written its message, so both start
    // afresh here.
    StartExitChain();
    console.Clear();
    UseDos(3, minor);
    SetLockingEnabled(true);
    DosFile f = OpenData(dir, "FILEDIR.SL2");
    ProgramStop stop = StopOf([&] { RegionLock(RegionMode::Lock, f, 0, 12); });
    EXPECT_EQ(stop.ExitCode, 2);
    EXPECT_EQ(console.Text(), "DOS 3.3 or higher is required for running multinode systems.\n");
    Files().Close(f);
  }
  // 3.30 gives 33, the lowest version accepted; 3.20 gives 32 and was refused above.
  UseDos(3, 30);
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  EXPECT_EQ(RegionLock(RegionMode::Lock, f, 0, 12), 0);
  EXPECT_EQ(RegionLock(RegionMode::Unlock, f, 0, 12), 0);
  Files().Close(f);
}

TEST_F(LockingTest, ShareFailuresStopAtTheFirstAttempt) {
  struct Case {
    DosCode Code;
    const char* Message;
  };
  const Case cases[] = {
      {1, "Share not detected.  Load SHARE.EXE or equivalent."},
      {6, "Invalid file handle"},
      {36, "SHARE buffer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    StartExitChain();
    EarlierHandlerRuns = 0;
    // A null saved handler makes EarlierHandler the end of the chain, so its single run shows that
    // the stop went through the ExitChain.
    EarlierSaved = nullptr;
    SetExitHandler(EarlierHandler);
    console.Clear();
    clock.Waits.clear();
    SetLockingEnabled(true);
    FaultInjectingFiles files;
    files.Fail(FileOp::Lock, 1, c.Code, "", true);
    DosFile f = OpenData(dir, "FILEDIR.SL2");
    // Leaves a line unfinished, so the expected text has two line ends before the message: one
    // closes this line, the other leaves a blank one.
    ConsoleWrite("Processing");

    ProgramStop stop = StopOf([&] { RegionLock(RegionMode::Lock, f, 0, 12); });

    EXPECT_EQ(stop.ExitCode, 2);
    EXPECT_EQ(console.Text(), std::string("Processing\n\n") + c.Message + "\n");
    EXPECT_EQ(files.Calls(FileOp::Lock), 1);
    EXPECT_TRUE(clock.Waits.empty());
    EXPECT_EQ(EarlierHandlerRuns, 1);
    files.Close(f);
  }
}

// Codes other than 1, 6 and 36 must return to the caller without a stop; a lock violation (33)
// could not be retried otherwise.
TEST_F(LockingTest, OtherCodesAreNotShareErrors) {
  ReportShareError(33);
  ReportShareError(5);
  EXPECT_EQ(console.Text(), "");
}

TEST_F(LockingTest, RegionHeldElsewhereIsTried46TimesThenReturned) {
  SetLockingEnabled(true);
  OtherNode node(dir.File("FILEDIR.SL2"));
  node.Lock(0, 12);
  FaultInjectingFiles files;
  DosFile f = OpenData(dir, "FILEDIR.SL2");

  EXPECT_EQ(RegionLock(RegionMode::Lock, f, 0, 12), kLockViolation);

  EXPECT_EQ(files.Calls(FileOp::Lock), kMaxLockAttempts);
  EXPECT_EQ(clock.WaitsOf(9), 46);
  EXPECT_EQ(console.Text(), "");
  files.Close(f);
}

// A lock that another node's region refuses for about five seconds is told once; one it
// lets go of sooner is not told at all.
TEST_F(LockingTest, ALockWaitOfFiveSecondsIsToldOnce) {
  SetLockingEnabled(true);
  // Pauses are 9 ticks at about 18.2 a second, so five seconds are 91 ticks: 10 pauses make 90 and
  // stay silent, 11 make 99 and are told. With 0 the region is never let go, as at least one wait
  // is recorded by the time the callback compares.
  for (std::size_t releaseAfter : {std::size_t{10}, std::size_t{11}, std::size_t{0}}) {
    SCOPED_TRACE(releaseAfter);
    clock.Waits.clear();
    CaptureStandardError err;
    // Closing this descriptor at the end of a pass drops its lock, so the next pass can take the
    // region again. It is declared before letGo, whose callback refers to it, and so outlives it.
    OtherNode node(dir.File("FILEDIR.SL2"));
    node.Lock(0, 12);
    DosFile f = OpenData(dir, "FILEDIR.SL2");
    AtEachPause letGo(clock, [&] {
      if (clock.Waits.size() == releaseAfter) node.Release(0, 12);
    });

    DosCode result = RegionLock(RegionMode::Lock, f, 0, 12);

    EXPECT_EQ(result, releaseAfter == 0 ? kLockViolation : kDosOk);
    EXPECT_EQ(err.Text(), releaseAfter == 10
                              ? ""
                              : "rostram: " + f.Name +
                                    " is held by another node; the run waits for it (LOCK "
                                    "refused for 5 seconds)\n");
    RegionLock(RegionMode::Unlock, f, 0, 12);
    Files().Close(f);
  }
}

TEST_F(LockingTest, HeldRegionExcludesOtherDescriptorsUntilUnlocked) {
  SetLockingEnabled(true);
  DosFile ours = OpenData(dir, "FILEDIR.SL2");
  DosFile other = OpenData(dir, "FILEDIR.SL2");
  ASSERT_EQ(RegionLock(RegionMode::Lock, ours, 0, 12), 0);
  char byte = 0;
  std::size_t got = 0;
  // Offset 4 lies inside the locked bytes 0 to 11, so the read meets the lock although both files
  // are open in one process.
  ASSERT_EQ(Files().Seek(other, 4), kDosOk);
  EXPECT_EQ(Files().Read(other, &byte, 1, got), kLockViolation);
  EXPECT_EQ(Files().Lock(other, 0, 12), kLockViolation);
  ASSERT_EQ(RegionLock(RegionMode::Unlock, ours, 0, 12), 0);
  EXPECT_EQ(Files().Read(other, &byte, 1, got), kDosOk);
  EXPECT_EQ(byte, 'x');
  Files().Close(other);
  Files().Close(ours);
}

TEST_F(LockingTest, CommitBeforeDos33ClosesADuplicate) {
  FaultInjectingFiles files;
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  UseDos(3, 20);
  CommitFile(f);
  EXPECT_EQ(files.Calls(FileOp::Duplicate), 1);
  // The one Close is the duplicate's; the write and read below show that f itself stayed open.
  EXPECT_EQ(files.Calls(FileOp::Close), 1);
  EXPECT_EQ(files.Calls(FileOp::Commit), 0);
  WriteBlock(f, "ok", 0, 2);  // the file's own handle still works
  char back[2];
  ReadBlock(f, back, 0, 2);
  EXPECT_EQ(std::string(back, 2), "ok");

  UseDos(3, 30);
  files.ResetCalls();
  CommitFile(f);
  EXPECT_EQ(files.Calls(FileOp::Commit), 1);
  EXPECT_EQ(files.Calls(FileOp::Duplicate), 0);
  files.Close(f);
}

TEST_F(LockingTest, CommitFailuresAreIgnored) {
  FaultInjectingFiles files;
  files.Fail(FileOp::Commit, 1, 153);
  files.Fail(FileOp::Duplicate, 1, 4);
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  // Cleared first, so the zero checked below shows that neither failure was recorded.
  LastIoError = 0;
  CommitFile(f);
  UseDos(3, 20);
  CommitFile(f);
  // A failed Duplicate yields no second handle, so nothing may be closed.
  EXPECT_EQ(files.Calls(FileOp::Close), 0);
  EXPECT_EQ(LastIoError, 0);
  EXPECT_EQ(console.Text(), "");
  files.Close(f);
}

}  // namespace
}  // namespace rostram::test
