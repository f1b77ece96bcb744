#include "doubles/traced_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace rostram::test {

namespace {

constexpr long kToTheEnd = -1;
constexpr int kCallStop = SIGTRAP | 0x80;  // PTRACE_O_TRACESYSGOOD
constexpr int kExitStop = SIGTRAP | (PTRACE_EVENT_EXIT << 8);

struct Followed {
  bool Whole = false;  // followed to its end or to the call asked for, and let go
  bool Signalled = false;
  long Calls = 0;
};

// Waits for the child's next stop. False when it ended instead (then it is reaped, and its
// status kept for FinishChild) or cannot be waited for.
bool NextStop(Child& child, int& status) {
  pid_t got;
  while ((got = waitpid(child.Pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got != child.Pid) return false;
  if (WIFSTOPPED(status)) return true;
  child.Reaped = true;
  child.Status = status;
  return false;
}

// What the child wrote meanwhile, without waiting.
void TakeOutput(Child& child) {
  if (child.Out < 0) return;
  pollfd ready{child.Out, POLLIN, 0};
  char buffer[65536];
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    const ssize_t n = read(child.Out, buffer, sizeof buffer);
    if (n <= 0) return;
    child.Pending.append(buffer, static_cast<std::size_t>(n));
  }
}

bool EntersCountedCall(pid_t pid) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) return false;
  return info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr != SYS_futex;
}

Followed LetGo(pid_t pid, Followed f) {
  f.Whole = ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
  return f;
}

Followed Lost(Child& child, Followed f) {
  if (!child.Reaped) kill(child.Pid, SIGKILL);
  f.Whole = false;
  return f;
}

bool StartFollowing(Child& child) {
  int status = 0;
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
  return NextStop(child, status) &&  // the stop at its exec
         ptrace(PTRACE_SETOPTIONS, child.Pid, nullptr, options) == 0;
}

// Follows the child from call to call until its end or the call `stopAt` (kToTheEnd: none),
// where it is sent `signal`; each signal meant for the child meanwhile is passed on to it.
Followed Follow(Child& child, const ReadyTest& ready, long stopAt, int signal) {
  Followed f;
  if (child.Pid <= 0 || !StartFollowing(child)) return Lost(child, f);
  bool counting = false;
  int passOn = 0;
  for (int status = 0;;) {
    if (ptrace(PTRACE_SYSCALL, child.Pid, nullptr, passOn) != 0 || !NextStop(child, status)) {
      return Lost(child, f);
    }
    TakeOutput(child);
    passOn = 0;
    const int stop = status >> 8;
    if (stop == kExitStop) return LetGo(child.Pid, f);
    if (stop != kCallStop) {
      passOn = WSTOPSIG(status);
    } else if (!EntersCountedCall(child.Pid)) {
      continue;
    } else if (!counting) {
      counting = ready(child.Pid);
    } else if (f.Calls == stopAt) {
      f.Signalled = kill(child.Pid, signal) == 0;
      return LetGo(child.Pid, f);
    } else {
      ++f.Calls;
    }
  }
}

}  // namespace

bool BecomeTraced() {
  return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
}

std::string NoTracing() {
  const pid_t child = fork();
  if (child == 0) {
    if (!BecomeTraced()) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "cannot start a probe";
  if (!WIFSTOPPED(status)) return "no ptrace here to follow a run from call to call";
  const bool followed = ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD) == 0;
  ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  waitpid(child, &status, 0);
  return followed ? "" : "ptrace cannot follow a child here";
}

long CountCalls(Child& child, const ReadyTest& ready) {
  const Followed f = Follow(child, ready, kToTheEnd, 0);
  return f.Whole ? f.Calls : -1;
}

bool SignalAtCall(Child& child, const ReadyTest& ready, long call, int signal) {
  const Followed f = Follow(child, ready, call, signal);
  return f.Whole && f.Signalled;
}

}  // namespace rostram::test
