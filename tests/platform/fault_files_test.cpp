// The fault-injecting file service that other subsystems' fault tests stand on.
#include "doubles/fault_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

class FaultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("GAMES.SL2", "0123456789");
    dir_.Write("UTILS.SL2", "0123456789");
  }

  DosCode ReadOne(DosFile& f) {
    char b;
    std::size_t got;
    return Files().Read(f, &b, 1, got);
  }

  DosFile OpenFile(const char* name) {
    DosFile f;
    f.Name = dir_.File(name);
    EXPECT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
    return f;
  }

  test::TempDir dir_;
};

TEST_F(FaultFilesTest, FailsTheNthCallOnceOrFromThenOn) {
  FaultInjectingFiles files;
  DosFile f = OpenFile("GAMES.SL2");
  files.Fail(FileOp::Read, 2, 5);
  files.Fail(FileOp::Write, 2, 101, {}, true);
  EXPECT_EQ(ReadOne(f), kDosOk);
  EXPECT_EQ(ReadOne(f), 5);
  EXPECT_EQ(ReadOne(f), kDosOk);
  std::size_t put;
  EXPECT_EQ(Files().Write(f, "x", 1, put), kDosOk);
  EXPECT_EQ(Files().Write(f, "x", 1, put), 101);
  EXPECT_EQ(Files().Write(f, "x", 1, put), 101);
  EXPECT_EQ(put, 0u);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("GAMES.SL2"), "01x3456789");  // failed calls moved and wrote nothing
}

TEST_F(FaultFilesTest, FaultsAndCountsCanBeLimitedToNames) {
  FaultInjectingFiles files;
  DosFile games = OpenFile("GAMES.SL2");
  DosFile utils = OpenFile("UTILS.SL2");
  files.Fail(FileOp::Read, 1, 33, "UTILS");
  EXPECT_EQ(ReadOne(games), kDosOk);
  EXPECT_EQ(ReadOne(utils), 33);
  EXPECT_EQ(files.Calls(FileOp::Read), 2);
  EXPECT_EQ(files.Calls(FileOp::Read, "GAMES"), 1);
  EXPECT_EQ(files.Calls(FileOp::Lock), 0);
  EXPECT_EQ(files.Calls(FileOp::Open), 2);
  files.ResetCalls();
  EXPECT_EQ(files.Calls(FileOp::Open), 0);
  Files().Close(games);
  Files().Close(utils);
}

TEST_F(FaultFilesTest, FailedCloseStillClosesAndTheServiceIsPutBack) {
  {
    FaultInjectingFiles files;
    EXPECT_EQ(&Files(), &files);
    DosFile f = OpenFile("GAMES.SL2");
    files.Fail(FileOp::Close, 1, 6);
    EXPECT_EQ(Files().Close(f), 6);
    EXPECT_FALSE(IsOpen(f));
  }
  EXPECT_EQ(&Files(), &PosixFiles());
}

// A disk that fills during a write: half of it reaches the file, the rest is a short write.
TEST_F(FaultFilesTest, AWriteThatFillsTheDiskPutsHalf) {
  FaultInjectingFiles files;
  DosFile games = OpenFile("GAMES.SL2");
  DosFile utils = OpenFile("UTILS.SL2");
  files.FillDiskAtWrite(2, "GAMES");
  std::size_t put = 0;
  EXPECT_EQ(Files().Write(games, "ab", 2, put), kDosOk);
  EXPECT_EQ(Files().Write(utils, "cdef", 4, put), kDosOk);
  EXPECT_EQ(files.LastFailedName(), "");
  EXPECT_EQ(Files().Write(games, "ghij", 4, put), kShortWrite);
  EXPECT_EQ(put, 2u);
  EXPECT_EQ(files.LastFailedName(), games.Name);
  EXPECT_EQ(Files().Write(games, "k", 1, put), kDosOk);
  Files().Close(games);
  Files().Close(utils);
  EXPECT_EQ(dir_.Read("GAMES.SL2"), "abghk56789");
  EXPECT_EQ(dir_.Read("UTILS.SL2"), "cdef456789");
}

// Calls are numbered in the order made, every kind counted; those that change the disk are
// told apart, and the names written are kept in order.
TEST_F(FaultFilesTest, CallsAreNumberedAndTheChangingOnesKept) {
  FaultInjectingFiles files;
  DosFile f = OpenFile("GAMES.SL2");  // 1
  EXPECT_EQ(ReadOne(f), kDosOk);      // 2
  std::size_t put = 0;
  ASSERT_EQ(Files().Write(f, "x", 1, put), kDosOk);  // 3
  DosFile g = OpenFile("UTILS.SL2");                 // 4
  ASSERT_EQ(Files().Write(g, "y", 1, put), kDosOk);  // 5
  Files().Close(f);                                  // 6
  Files().Close(g);                                  // 7
  EXPECT_EQ(files.AllCalls(), 7);
  EXPECT_EQ(files.ChangingCalls(), (std::vector<long>{3, 5, 6, 7}));
  EXPECT_EQ(files.NamesOf(FileOp::Write), (std::vector<std::string>{f.Name, g.Name}));
}

// A run that reads on and on is stopped at the bound, with an exit code no run has.
TEST_F(FaultFilesTest, ReadsBeyondTheBoundStopTheRun) {
  FaultInjectingFiles files;
  files.StopAfterReads(2);
  DosFile f = OpenFile("GAMES.SL2");
  EXPECT_EQ(ReadOne(f), kDosOk);
  EXPECT_EQ(ReadOne(f), kDosOk);
  EXPECT_FALSE(files.ReadBoundHit());
  try {
    ReadOne(f);
    ADD_FAILURE() << "the third read went through";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.ExitCode, test::kEndlessRun);
  }
  EXPECT_TRUE(files.ReadBoundHit());
  Files().Close(f);
}

// The kill comes just before the call of that number: the call before it was made, the call
// itself was not.
TEST_F(FaultFilesTest, TheProcessIsKilledBeforeTheChosenCall) {
  const int status = ForkedStatus([&]() -> int {
    FaultInjectingFiles files;
    files.KillBeforeCall(3);
    DosFile f = OpenFile("GAMES.SL2");
    std::size_t put = 0;
    Files().Write(f, "a", 1, put);
    Files().Write(f, "b", 1, put);
    return 0;
  });
  ASSERT_NE(status, -1) << "no child could be made";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(dir_.Read("GAMES.SL2"), "a123456789");
}

}  // namespace
}  // namespace rostram::test
