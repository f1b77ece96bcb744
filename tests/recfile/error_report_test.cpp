/*
 * Sets LastIoError, runs the exit chain and checks what the engine's handler prints, how long it
 * waits and that the stop's exit code survives. The fixture puts that handler between two counting
 * handlers, so both counts reaching one proves that the report hands the chain on.
 */
#include "recfile/error_report.h"

#include <string>
#include <vector>

#include "recfile/engine_env.h"

namespace rostram::test {
namespace {

class IoErrorReportTest : public EngineTest {};

TEST_F(IoErrorReportTest, CleanRunPrintsNothingAndDoesNotWait) {
  EndRun();
  EXPECT_EQ(console.Text(), "");
  EXPECT_TRUE(clock.Waits.empty());
  ExpectEachHandlerRanOnce();
}

TEST_F(IoErrorReportTest, ExplainsTheLastCode) {
  struct Case {
    std::int16_t Code;
    std::string Text;
  };
  const Case cases[] = {
      {2, "I/O Error Code = 2\n"},
      {4,
       "I/O Error Code = 4\n"
       "This error may be due to lack of file handles. Increase the FILES= statement\n"
       "in your CONFIG.SYS file, reboot your system and try again.\n"
       "\n"},
      {100,
       "I/O Error Code = 100\n"
       "This error usually indicates that a data file is corrupt. If the error occured\n"
       "on a message subboard or file area, use the CONFIG program to repair the area.\n"
       "If it occured on the User or Alias file, run User/Balance. If you cannot\n"
       "resolve the problem, try restoring the affected files from your last backup.\n"
       "\n"},
      {-3, "I/O Error Code = -3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    // A run uses up the chain, so the engine's handler has to be installed again for every case.
    StartExitChain();
    console.Clear();
    clock.Waits.clear();
    StartRecordEngine();
    LastIoError = c.Code;
    // The cursor is left in mid-line here, and the report must first end that line. With nothing
    // printed before, as in the last test, no line break comes first.
    ConsoleWrite("Processing");
    RunExitChain(ProgramStop{});
    EXPECT_EQ(console.Text(), "Processing\n" + c.Text);
    EXPECT_EQ(clock.Waits, std::vector<std::int16_t>{4});
  }
}

TEST_F(IoErrorReportTest, StartResetsTheEngine) {
  // Values unlike the start-up ones, so that a reset left out would show.
  LastIoError = 33;
  OpenMode = kOpenReadOnly;
  SetLockingEnabled(true);
  StartExitChain();
  StartRecordEngine();
  EXPECT_EQ(LastIoError, 0);
  EXPECT_EQ(OpenMode, kOpenSharedRW);
  EXPECT_FALSE(LockingEnabled);
  // The fixture sets no DOS version; the engine then takes 62, the number of DOS 6.22.
  EXPECT_EQ(DosVersion, 62);
  EXPECT_EQ(CurrentExitHandler(), &IoErrorReport);
}

TEST_F(IoErrorReportTest, ReportKeepsTheExitCodeOfTheStop) {
  LastIoError = 5;
  ProgramStop stop = StopOf([] { StopProgram(2); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_EQ(console.Text(), "I/O Error Code = 5\n");
  ExpectEachHandlerRanOnce();
}

}  // namespace
}  // namespace rostram::test
