/*
 * Puts the record engine into its starting state and hooks a report into program exit. The two
 * halves meet in LastIoError, which block transfers set and the exit handler reads, and in the
 * saved handler, which start-up stores and the report puts back.
 */
#include "recfile/error_report.h"

#include "platform/console.h"
#include "platform/exit_chain.h"
#include "recfile/block_io.h"
#include "recfile/damage_record.h"
#include "recfile/locking.h"
#include "recfile/read_ahead.h"
#include "recfile/steady_reads.h"
#include "system/delay.h"

namespace rostram {

namespace {

ExitHandler SavedExit = nullptr;

// Long enough for the operator to see the report before the screen moves on.
constexpr std::int16_t kReportPauseTicks = 4;

// Handles ran out (4), or a data file is shorter than its records say it is (100).
void WriteAdvice(DosCode code) {
  if (code == kTooManyOpenFiles) {
    ConsoleWriteLine(
        "This error may be due to lack of file handles. Increase the FILES= statement");
    ConsoleWriteLine("in your CONFIG.SYS file, reboot your system and try again.");
    ConsoleEndLine();
  } else if (code == kShortRead) {
    ConsoleWriteLine(
        "This error usually indicates that a data file is corrupt. If the error occured");
    ConsoleWriteLine(
        "on a message subboard or file area, use the CONFIG program to repair the area.");
    ConsoleWriteLine("If it occured on the User or Alias file, run User/Balance. If you cannot");
    ConsoleWriteLine(
        "resolve the problem, try restoring the affected files from your last backup.");
    ConsoleEndLine();
  }
}

}  // namespace

void StartRecordEngine() {
  LastIoError = 0;
  OpenMode = kOpenSharedRW;
  WaitForNodes = true;
  ReadDosVersion();
  SetLockingEnabled(false);
  StartDamageRecord();
  StartReadAhead();
  StartSteadyReads();
  // The earlier handler is read before the next line replaces it; otherwise IoErrorReport would
  // later restore itself.
  SavedExit = CurrentExitHandler();
  SetExitHandler(IoErrorReport);
}

void IoErrorReport() {
  // Done before the early return, so the earlier handler is back in place even when there is
  // nothing to report.
  SetExitHandler(SavedExit);
  // Every block transfer first resets LastIoError, so a failure followed by a successful read is
  // not reported here.
  if (LastIoError == 0) return;
  ConsoleBeginErrorLine();
  ConsoleWrite("I/O Error Code = ");
  ConsoleWriteNumber(LastIoError);
  ConsoleEndLine();
  WriteAdvice(LastIoError);
  WaitTicks(kReportPauseTicks);
}

}  // namespace rostram
