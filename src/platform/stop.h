// Stopping the program.
//
// A stop never ends the process where it happens: it throws a ProgramStop, which unwinds to the
// entry point. There the ExitChain runs, then (for a run-time error) the line
// "Runtime error N at LOCATION." is written, and the exit code is returned from main. Tests
// catch ProgramStop to look at the exit code.
//
// ProgramStop is deliberately not a std::exception, so that no handler for ordinary exceptions
// can swallow a stop on its way to main.
#pragma once

#include <string>
#include <string_view>

namespace rostram {

struct ProgramStop {
  int ExitCode = 0;
  bool RuntimeError = false;  // true: print "Runtime error N at LOCATION." after the ExitChain
  std::string Location;
};

// Ends the run with an exit code (1 for a configuration of the wrong size or version, 2 for a
// data-file failure). Whatever message belongs to the stop has been written already.
[[noreturn]] void StopProgram(int exitCode);

// Ends the run with run-time error `code`: exit code `code`, and the "Runtime error" line with
// `location` after the ExitChain has run.
[[noreturn]] void RunTimeError(int code, std::string_view location);

// A location in the one form a sysop reads in the "Runtime error" line: the operation and what
// it was done on, "write filelist.txt", "grow swap file TEMPF.$$$", "read C:\SLBBS\CONFIG.SL2"
// (a file by the DOS name it was assigned).
std::string IoLocation(std::string_view operation, std::string_view target);

// Checked I/O: a non-zero result is a run-time error with that number, at the operation on
// the target.
inline void CheckIo(int code, std::string_view operation, std::string_view target) {
  if (code != 0) RunTimeError(code, IoLocation(operation, target));
}

// A command line that is not understood, by rostram and its companion programs alike:
// EX_USAGE of sysexits.h, which no DOS code or run-time error takes.
inline constexpr int kUsageError = 64;

// Heap exhaustion is run-time error 203.
inline constexpr int kHeapOverflow = 203;

// The stop that a std::bad_alloc stands for, wherever it is caught.
ProgramStop HeapExhausted();

}  // namespace rostram
