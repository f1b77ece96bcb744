// Running a program as a child of a test: the built rostram and its helpers (rostram-check,
// rostram-mkbbs, rostram-node) or another program (DOSBox), in a directory of the test's, with
// the environment, standard streams, descriptors and limits the test asks for; then its exit
// status, its output and error, and what it cost.
//
// Environment. A child keeps only PATH, the sanitizers' settings and, when the suite runs under
// faketime, its preload and settings (so that the child's clock shows the same day as the
// test's), and gets what the setup adds; nothing else of the test's (no ZIVAV or drive mapping
// of the caller's). libfaketime holds a descriptor of its own from before main, so a child whose
// descriptors are closed or limited runs without the preload and its settings.
//
// The program is opened before the fork and run through that descriptor: a child that becomes
// another user runs the built programs even where that user may not enter the build directory.
//
// Everything the child needs is built before the fork: a test may run threads beside it, and
// after a fork only async-signal-safe calls are allowed (InChild included).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rostram::test {

// Variables set for the child, over what it keeps of the test's environment.
using Environment = std::map<std::string, std::string>;

// Where a child's standard output or error goes, besides a descriptor of the test's.
inline constexpr int kCaptured = -1;    // a pipe of its own, read into ChildResult
inline constexpr int kWithOutput = -2;  // standard error only: wherever standard output goes

struct ChildSetup {
  Environment Env{};
  bool OnlyEnv = false;  // Env is the whole environment: for a program that is not ours
  // LD_PRELOAD and FAKETIME* left out even where descriptors are neither closed nor limited.
  bool WithoutPreload = false;
  int OutputTo = kCaptured;  // kCaptured or a descriptor (the test closes its own)
  int ErrorTo = kCaptured;   // kCaptured, kWithOutput or a descriptor
  // What the child does to itself between fork and exec, in its directory, output in place.
  std::vector<int> Closed{};             // descriptors left closed for the program
  rlim_t FileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE, in bytes
  rlim_t OpenFileLimit = RLIM_INFINITY;  // RLIMIT_NOFILE
  std::function<bool()> InChild{};       // async-signal-safe; false ends the child with 125
  // A child that has not ended this long after its start is killed (SIGKILL) by FinishChild:
  // a hang shows as TimedOut. Zero: it is waited for however long it takes.
  std::chrono::milliseconds TimeLimit{0};
};

struct ChildResult {
  int ExitCode = -1;  // -1 when it did not end normally
  int Signal = 0;     // the signal that ended it, if one did
  bool TimedOut = false;
  std::string Output;     // standard output when captured, and standard error with it (kWithOutput)
  std::string Error;      // standard error, when captured apart
  double CpuSeconds = 0;  // user and system time
  double WallSeconds = 0;  // from its start to its end
  long MaxRssKb = 0;       // peak resident memory
};

// A child that was started. Pid is for signals (kill(child.Pid, ...)). A child that goes out of
// scope before FinishChild (a test that stopped at a failed assertion) is killed and reaped.
struct Child {
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t Pid = -1;
  int Out = -1;         // the pipe of its captured output (-1: not captured)
  int Err = -1;         // the pipe of its captured error (-1: not captured apart)
  std::string Pending;  // output read by ReadLine and not yet taken
  std::chrono::steady_clock::time_point Started;
  std::chrono::milliseconds TimeLimit{0};
  bool Reaped = false;  // its end has been collected
  int Status = 0;       // wait status, once reaped
  rusage Usage{};
};

// The program argv[0] (a path), with argv[1..], in `cwd`.
Child StartChild(const std::vector<std::string>& argv, const std::string& cwd,
                 const ChildSetup& setup = {});
// The next line of the child's captured output (without its end), or "" after timeoutMs or at
// its end.
std::string ReadLine(Child& child, int timeoutMs = 20000);
// Whether the child has ended, without waiting for it.
bool HasEnded(Child& child);
// Reads what the child writes to the end and waits for it (killing it at its time limit).
ChildResult FinishChild(Child& child);
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const ChildSetup& setup = {});

// A child made by fork() alone, which runs `body` and ends with what it answers: for a probe of
// what this host allows, or for calls made as another user or under limits this process must
// not take on. Gives the wait status (WIFEXITED, WEXITSTATUS, WTERMSIG), -1 where no child
// could be made; 126 where body threw. Only async-signal-safe calls are allowed in body where the
// test runs threads.
int ForkedStatus(const std::function<int()>& body);
// The exit code of the same, -1 where the child could not be made or did not exit.
int ForkedExit(const std::function<int()>& body);

}  // namespace rostram::test
