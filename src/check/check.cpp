#include "check/check.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "areas/catalogue.h"
#include "check/findings.h"
#include "check/read_only_files.h"
#include "check/sections.h"
#include "lister/program.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/signals.h"
#include "recfile/block_io.h"

namespace rostram {

namespace {

CapturedText checkConsole;

// The parts in the order a run meets them; the list file is looked at whatever the
// configuration says, as a run makes it first.
void CheckInstallation() {
  const bool configured = CheckConfiguration();
  const bool listFile = CheckListFile();
  if (!configured || !listFile) return;
  if (!CheckFileDirectoryList()) return;
  std::vector<std::string> names;
  if (!CheckAreas(names)) return;
  CheckBypassFile(names);
  FindOtherDamage();
}

bool EndedBySignal(const ProgramStop& stop) {
  return !stop.RuntimeError && stop.ExitCode > kSignalExitBase;
}

// Findings name areas, paths and lines of bypass.dir as the files hold them, and quote the
// run's console: each line is shown whole, so that none of them can drive the terminal or
// start a line of its own.
void WriteOut(const std::string& line) {
  const std::string text = ShownText(line) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void WriteFindings(const ReadOnlyFiles& files) {
  for (const Finding& f : Findings()) WriteOut(f.Topic + ": " + f.Text);
  WriteOut("read-only: nothing was changed; " + std::to_string(files.Refused()) +
           " of the calls a run would make here were refused (writes, creates, locks, time "
           "stamps)");
  WriteOut(VerdictLine());
}

// The run's own start-up, then the check; the ExitChain gives back what the parts opened.
ProgramStop CheckWithTheRunsCode() {
  ProgramStop ending;
  try {
    StartUp();
    WaitForNodes = false;
    CheckInstallation();
  } catch (const ProgramStop& stop) {
    ending = stop;
    if (!EndedBySignal(stop)) FindStop("check", stop);
  } catch (const std::bad_alloc&) {
    Find("check", "out of memory", FindingWeight::kFails);
  }
  // The findings have told the stop: the run's report of it, and its pause for a sysop to read
  // it, would go to a console that no one sees.
  LastIoError = 0;
  BeginShutDown();
  RunExitChain(ProgramStop{});
  return ending;
}

}  // namespace

CapturedText& CheckConsole() {
  return checkConsole;
}

bool HeldByANode(const ProgramStop& stop) {
  return !stop.RuntimeError && LastIoError == kLockViolation;
}

// Built by appending: GCC 12 at -O3 takes a literal put before a string for an overlapping copy.
void FindHeld(std::string_view topic, std::string_view then) {
  std::string finding = "\"";
  finding += CheckConsole().LastLine();
  finding += "\": another node held it; a run waits for it, the check does not and ";
  finding += then;
  Find(topic, finding, FindingWeight::kUnsure);
}

void FindStop(std::string_view topic, const ProgramStop& stop) {
  if (HeldByANode(stop)) {
    FindHeld(topic, "looks no further");
    return;
  }
  const std::string line = CheckConsole().LastLine();
  if (stop.RuntimeError) {
    Find(topic,
         "a run stops with \"Runtime error " + std::to_string(stop.ExitCode) + " at " +
             stop.Location + ".\"",
         FindingWeight::kFails);
    return;
  }
  // The verdict gives the check's exit status; the run's is said only where it differs.
  std::string text = "a run stops with \"" + line + "\"";
  if (stop.ExitCode != kVerdictFails) text += " and exits with " + std::to_string(stop.ExitCode);
  Find(topic, text, FindingWeight::kFails);
}

int RunCheck() {
  StartFindings();
  StartDamageFindings();
  StartExitChain();
  StartSignalStops();
  StartConsole();
  StartDosNames();
  ResetCatalogue();
  checkConsole.Clear();
  CapturedText diagnostics;
  ReadOnlyFiles files(PosixFiles());
  SetFileService(&files);
  SetConsoleSink(&checkConsole);
  SetDiagnosticSink(&diagnostics);
  const ProgramStop ending = CheckWithTheRunsCode();
  EndDosNames();
  EndConsole();
  SetDiagnosticSink(nullptr);
  SetConsoleSink(nullptr);
  SetFileService(nullptr);
  WriteFindings(files);
  if (EndedBySignal(ending)) return ending.ExitCode;
  return Verdict();
}

}  // namespace rostram
