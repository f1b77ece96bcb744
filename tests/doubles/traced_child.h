// A child followed from one system call to the next (ptrace), so that a test can signal it at a
// chosen point of its run, counted in system calls, instead of at a moment on the clock, which
// a busy machine moves.
//
// The count leaves out futex: a wait between the program's threads takes as many calls as
// their timing makes, and every other call of the traced (main) thread follows from the files
// alone, so the Nth call is the same point of the run on an idle machine and on a busy one.
// The child's other threads run untraced.
//
//   ChildSetup setup;
//   setup.InChild = BecomeTraced;
//   Child child = StartChild(argv, cwd, setup);
//   SignalAtCall(child, ready, 120, SIGTERM);  // or CountCalls(child, ready)
//   ChildResult end = FinishChild(child);
//
// Its captured output is read into child.Pending while it is followed, so that a console
// that fills its pipe cannot hold the child in a write nobody reads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "doubles/child_process.h"

namespace rostram::test {

// For ChildSetup::InChild: the test becomes the child's tracer, and its exec stops it there.
// Async-signal-safe.
bool BecomeTraced();

// Why a child of this test cannot be traced here (a container that refuses ptrace), or "".
std::string NoTracing();

// Asked of the stopped child at each call it enters until it answers true; the calls are
// counted from the next one on (the program's signal handlers in place, say).
using ReadyTest = std::function<bool(pid_t)>;

// Follows the child to its end, then lets it go to exit: the calls it entered after `ready`.
// -1 when it could not be followed (it is killed).
long CountCalls(Child& child, const ReadyTest& ready);

// Follows the child to the entry of its call number `call` after `ready` (from 0), sends it
// `signal` there and lets it go. False when it came to its end first: it is let go without the
// signal. A child that could not be followed is killed, and false.
bool SignalAtCall(Child& child, const ReadyTest& ready, long call, int signal);

}  // namespace rostram::test
