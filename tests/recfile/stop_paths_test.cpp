// Every way the engine and the configuration stop the program ends the run the same way: each
// installed handler runs once, last installed first, and the stop's exit code is kept.
#include <functional>
#include <string>

#include "doubles/fault_files.h"
#include "recfile/engine_env.h"
#include "recfile/record_file.h"

namespace rostram::test {
namespace {

class StopPathsTest : public EngineTest {
 protected:
  // Files a stop leaves open, closed after each case as the users' handlers would.
  DosFile held;
  RecordFile heldRecords;
};

TEST_F(StopPathsTest, EveryStopRunsEachHandlerOnceAndKeepsItsExitCode) {
  struct Case {
    const char* Label;
    std::function<void()> Stop;
    int ExitCode;
    bool RuntimeError;
  };
  const Case cases[] = {
      {"READ failure",
       [] {
         DosFile closed;
         closed.Name = "C:\\SLBBS\\FILEDIR.SL2";
         char b[1];
         ReadBlock(closed, b, 0, 1);
       },
       2, false},
      {"WRITE failure",
       [] {
         DosFile closed;
         WriteBlock(closed, "x", 0, 1);
       },
       2, false},
      {"old DOS on a multi-node system",
       [this] {
         SetDosVersion(DosVersionNumbers{3, 20});
         ReadDosVersion();
         SetLockingEnabled(true);
         held = OpenData(dir, "LIST.SL2");
         RegionLock(RegionMode::Lock, held, 0, 12);
       },
       2, false},
      {"SHARE missing",
       [this] {
         SetLockingEnabled(true);
         FaultInjectingFiles files;
         files.Fail(FileOp::Lock, 1, 1);
         InitRecordFile(heldRecords);
         AssignRecordFile(heldRecords, dir.File("LIST.SL2"));
         ASSERT_TRUE(OpenRecordFile(heldRecords));
         LockHeader(heldRecords);
       },
       2, false},
      {"configuration of the wrong version", [] { VersionMismatch(); }, 1, false},
      {"configuration not open", [] { ReadConfig(); }, kFileNotOpen, true},
  };
  dir.Write("LIST.SL2", std::string(12, '\0'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    SetUp();
    ProgramStop stop = StopOf([&] { c.Stop(); });
    EXPECT_EQ(stop.ExitCode, c.ExitCode);
    EXPECT_EQ(stop.RuntimeError, c.RuntimeError);
    ExpectEachHandlerRanOnce();
    if (IsOpen(held)) Files().Close(held);
    heldRecords.LockDepth = 0;
    CloseRecordFile(heldRecords);
    TearDown();
  }
}

}  // namespace
}  // namespace rostram::test
