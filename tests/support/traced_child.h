// A child followed from one system call to the next (ptrace): a test can signal it at a chosen
// point of its run, counted in system calls, instead of at a moment on the clock, which a busy
// machine moves; or look at the calls it makes, and at the files, with the child stopped at
// each one.
//
// The count leaves out futex: a wait between the program's threads takes as many calls as
// their timing makes, and every other call of the traced (main) thread follows from the files
// alone, so the Nth call is the same point of the run on an idle machine and on a busy one.
// The child's other threads run untraced.
//
//   ChildSetup setup;
//   setup.InChild = BecomeTraced;
//   Child child = StartChild(argv, cwd, setup);
//   SignalAtCall(child, ready, 120, SIGTERM);  // or FollowCalls(child, CountingCalls(...))
//   ChildResult end = FinishChild(child);
//
// Its captured output is read into child.Pending while it is followed, so that a console
// that fills its pipe cannot hold the child in a write nobody reads.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "support/child_process.h"

namespace rostram::test {

// For ChildSetup::InChild: the test becomes the child's tracer, and its exec stops it there.
// Async-signal-safe.
bool BecomeTraced();

// A fork of this test that runs `body` traced, and ends with the code it answers. It waits,
// stopped, for the tracer to follow it.
Child ForkTraced(const std::function<int()>& body);

// Why a child of this test cannot be traced here (a container that refuses ptrace), or "".
std::string NoTracing();

// A system call the child enters, seen while it is stopped there.
struct CallEntry {
  pid_t Pid = -1;
  std::uint64_t Number = 0;  // SYS_...
  std::array<std::uint64_t, 6> Args{};
};

// Sees each call the child enters; false lets the child go at that call, untraced from then on.
using CallWatch = std::function<bool(const CallEntry&)>;

// Follows the child through its calls to its end (then it is let go to exit), or to the call
// where `watch` lets it go. False when it could not be followed: then it is killed.
bool FollowCalls(Child& child, const CallWatch& watch);

// Asked of the stopped child at each call it enters until it answers true; the calls are
// counted from the next one on (the program's signal handlers in place, say).
using ReadyTest = std::function<bool(pid_t)>;

// A watch of the calls the child enters after `ready`, futex left out: `atCall` is asked at
// each, with its number from 0, and false lets the child go there.
CallWatch CountingCalls(const ReadyTest& ready, const std::function<bool(long)>& atCall);

// Follows the child to the entry of its call number `call` after `ready` (from 0, futex left
// out) and sends it `signal` there; it is followed on until it has taken the signal (it enters
// its next call, or ends), then let go. False when it came to its end first, without the
// signal. A child that could not be followed is killed.
bool SignalAtCall(Child& child, const ReadyTest& ready, long call, int signal);

}  // namespace rostram::test
