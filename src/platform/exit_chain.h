// The ExitChain: the chain of shut-down handlers.
//
// A service installs its handler by remembering the current handler and making its own current:
//
//   static ExitHandler SavedExit;
//   void MyExit() { SetExitHandler(SavedExit); ...own work... }
//   void StartMine() { SavedExit = CurrentExitHandler(); SetExitHandler(MyExit); }
//
// Every handler first puts back the handler it displaced, so each runs exactly once, last
// installed first, whatever way the program ends.
#pragma once

namespace rostram {

using ExitHandler = void (*)();

ExitHandler CurrentExitHandler();
void SetExitHandler(ExitHandler handler);

// Empties the chain (start of a run, or of a test).
void StartExitChain();

// Runs the handlers until the chain is empty and returns the exit code of the run. A stop
// inside a handler does not end the chain: the handlers after it still run, and that stop's
// exit code (and run-time error line) replaces the earlier one, as the last failure is the one
// the operator must see. `pending` is the stop that ended the run (ExitCode 0 for a normal end).
struct ProgramStop;
ProgramStop RunExitChain(ProgramStop pending);

}  // namespace rostram
