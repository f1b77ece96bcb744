// `rostram GO` run in the test's own process as main runs it, for a test that wants the
// program's state, a file service of its own or a fault in this process: in the run directory,
// drive C: mapped and ZIVAV as given, the console captured and a test clock installed (the fake
// one unless a test brings its own). The suites that link the whole program include it.
#pragma once

#include <string>

#include "doubles/capture_console.h"
#include "doubles/fake_clock.h"
#include "lister/program.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace rostram::test {

// What a run in this process is given.
struct InProcessRun {
  std::string DriveC;          // the host directory of drive C:
  std::string RunDir;          // the current directory of the run
  const char* Home = nullptr;  // ZIVAV; nullptr: unset
};

struct RunResult {
  int ExitCode = -1;
  std::string Console;
};

// With the given file service (the POSIX one when null), which is taken out again after.
template <typename TestClock = FakeClock>
RunResult RunInProcess(const InProcessRun& where, FileService* files = nullptr) {
  ScopedEnv drive("ROSTRAM_DRIVE_C", where.DriveC.c_str());
  ScopedEnv home("ZIVAV", where.Home);
  ScopedChdir cd(where.RunDir);
  CaptureConsole console;
  TestClock clock;
  SetFileService(files);
  RunResult r;
  r.ExitCode = RunProgram({"GO"});
  SetFileService(nullptr);
  r.Console = console.Text();
  return r;
}

}  // namespace rostram::test
