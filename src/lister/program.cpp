#include "lister/program.h"

#include <functional>
#include <new>
#include <string_view>

#include "areas/catalogue.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/report.h"
#include "lister/run_summary.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "recfile/error_report.h"
#include "system/multitasker.h"
#include "vmem/ems.h"
#include "vmem/vblocks.h"

namespace rostram {

namespace {

constexpr std::string_view kUsageLines[] = {
    "'ROSTRAM GO'  will start program",
    "",
    "You can bypass certain Directories by making a text",
    "file called bypass.dir (it must be in the same directory",
    "that you run Rostram) just place Searchlight directories",
    "in that file, one directory per line.",
    "",
    "This Program is guaranteed to do nothing but take up hard drive",
    "space. If you find this file of use then drop a note to",
    "the ROSTRAM maintainers (rostram " ROSTRAM_VERSION "; see man rostram).",
};

void ShowUsage() {
  ConsoleClear();
  for (std::string_view line : kUsageLines) ConsoleWriteLine(line);
}

bool IsStartWord(const std::string& parameter) {
  return parameter == "GO" || parameter == "go";
}

// A word that only asks for the usage screen: none, or --help.
bool AsksForUsage(const std::string& parameter) {
  return parameter.empty() || parameter == "--help";
}

// A mistyped start word in a crontab would otherwise pass for a night's list: the screen is
// shown, the word named, and the run ends as a usage error (EX_USAGE of sysexits.h).
[[noreturn]] void RefuseWord(const std::string& parameter) {
  ShowUsage();
  WriteDiagnostic("\"" + parameter + "\" is not GO; nothing was listed");
  StopProgram(kUsageError);
}

void RunCommandLine(const std::vector<std::string>& arguments) {
  const std::string first = FirstParameter(arguments);
  if (IsStartWord(first)) {
    RunReport();
  } else if (first == "--version") {
    ConsoleWriteLine("rostram " ROSTRAM_VERSION);
  } else if (AsksForUsage(first)) {
    ShowUsage();
  } else {
    RefuseWord(first);
  }
}

// The console line, then the same text with its reason in words on standard error, which is
// also where a sysop finds it when the console itself is what failed.
void WriteRunTimeErrorLine(const ProgramStop& ending) {
  const std::string text =
      "Runtime error " + std::to_string(ending.ExitCode) + " at " +
      (ending.Location.empty() ? std::string("unknown place") : ending.Location);
  try {
    ConsoleBeginErrorLine();
    ConsoleWriteLine(ShownText(text) + ".");
  } catch (const ProgramStop&) {
  } catch (const std::bad_alloc&) {
  }
  WriteDiagnostic(text + ": " + std::string(DosCodeText(ending.ExitCode)));
}

}  // namespace

// The command tail is the parameters joined by single blanks, as DOS would have passed it, up
// to its first carriage return, which ends a DOS tail: a script saved with CR LF line ends
// passes "GO\r".
std::string FirstParameter(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  tail = tail.substr(0, tail.find('\r'));
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const std::size_t end = tail.find(' ', start);
  return tail.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The start-up sequence, run once before the command line is looked at. Its order is fixed,
// since each service that holds resources puts its shut-down handler on the ExitChain here,
// and the handlers run last installed first:
//
//   1. the console (RunProgram, before this)     6. StartEms
//   2. DetectMultitasker                          7. StartVirtualMemory
//   3. StartConfig                                8. StartSlotGroupB
//   4. StartRecordEngine (IoErrorReport)          9. StartDirectoryFiles
//   5. StartSlotGroupA
//
// The area catalogue is not started here: it starts at its first use in the report, so its
// handler is the last installed and the first to run.
void StartUp() {
  DetectMultitasker();
  StartConfig();
  StartRecordEngine();
  StartSlotGroupA();
  StartEms();
  StartVirtualMemory();
  StartSlotGroupB();
  StartDirectoryFiles();
}

// The shut-down is not cut short by a signal: the handlers must finish what they give back.
int EndProgram(ProgramStop ending) {
  BeginShutDown();
  ending = RunExitChain(ending);
  EndDosNames();
  // Last of all, where no later console line can push it away.
  WriteRunSummary();
  if (ending.RuntimeError) WriteRunTimeErrorLine(ending);
  EndConsole();
  return ending.ExitCode;
}

int RunAsARun(const std::function<void()>& job) {
  StartExitChain();
  StartSignalStops();
  StartConsole();
  StartDosNames();
  StartRunSummary();
  // The catalogue starts itself at its first use in a run; a run in the same process as an
  // earlier one (a test, the fuzz target) must find it unstarted, or its shut-down handler
  // would never be put on this run's chain.
  ResetCatalogue();
  ProgramStop ending;
  try {
    StartUp();
    job();
    // A signal that came after the last stop point still ends the run as a stop does.
    TakeSignalStop();
  } catch (const ProgramStop& stop) {
    ending = stop;
  } catch (const std::bad_alloc&) {
    ending = HeapExhausted();
  }
  return EndProgram(ending);
}

int RunProgram(const std::vector<std::string>& arguments) {
  return RunAsARun([&] { RunCommandLine(arguments); });
}

}  // namespace rostram
