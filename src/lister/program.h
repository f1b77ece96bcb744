// The program: start-up sequence, command line, usage screen, and the end of the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/stop.h"

namespace rostram {

// Runs the whole program for the parameters after the program name and returns the exit
// code: the start-up sequence, the usage screen or the report, then the ExitChain and, for a
// run-time error, its console line.
int RunProgram(const std::vector<std::string>& arguments);

// The services started, `job` run as a run's report is, and the end of the run (EndProgram),
// however the job ends; gives the exit code. For a program that reads the BBS as a run does.
int RunAsARun(const std::function<void()>& job);

// The first blank-separated word of the command tail rebuilt from the parameters.
std::string FirstParameter(const std::vector<std::string>& arguments);

// The start-up sequence, in its fixed order.
void StartUp();

// The end of every run: the ExitChain runs after `ending` (the stop that ended the run;
// ExitCode 0 for a normal end), then, for a run-time error, its console line is written.
// Returns the exit code.
int EndProgram(ProgramStop ending);

}  // namespace rostram
