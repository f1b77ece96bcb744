#include "support/traced_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace rostram::test {

namespace {

constexpr int kCallStop = SIGTRAP | 0x80;  // PTRACE_O_TRACESYSGOOD
constexpr int kExitStop = SIGTRAP | (PTRACE_EVENT_EXIT << 8);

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

// The call the child stopped at, when it is entering one (a stop after a call is not).
bool EnteredCall(pid_t pid, CallEntry& entry) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) return false;
  if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
  entry.Pid = pid;
  entry.Number = info.entry.nr;
  for (std::size_t i = 0; i < entry.Args.size(); ++i) entry.Args[i] = info.entry.args[i];
  return true;
}

bool LetGo(pid_t pid) {
  return ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
}

// Killed, and followed to its end: a tracee that is killed still stops on its way out
// (PTRACE_EVENT_EXIT), and would wait there for its tracer for ever.
bool Lost(Child& child) {
  if (child.Reaped) return false;
  kill(child.Pid, SIGKILL);
  for (int status = 0; NextStop(child, status);) {
    ptrace(PTRACE_DETACH, child.Pid, nullptr, nullptr);
  }
  return false;
}

bool StartFollowing(Child& child) {
  int status = 0;
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
  return NextStop(child, status) &&  // the stop at its exec, or the one it gave itself
         ptrace(PTRACE_SETOPTIONS, child.Pid, nullptr, options) == 0;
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

Child ForkTraced(const std::function<int()>& body) {
  Child child;
  child.Started = std::chrono::steady_clock::now();
  child.Pid = fork();
  if (child.Pid == 0) {
    if (!BecomeTraced() || raise(SIGSTOP) != 0) _exit(125);
    _exit(body());
  }
  return child;
}

bool FollowCalls(Child& child, const CallWatch& watch) {
  if (child.Pid <= 0 || !StartFollowing(child)) return Lost(child);
  int passOn = 0;  // a signal meant for the child, passed on to it
  for (int status = 0;;) {
    // ESRCH: it is no longer stopped, because a SIGKILL woke it; its next stop is on its way
    // out.
    const bool resumed = ptrace(PTRACE_SYSCALL, child.Pid, nullptr, passOn) == 0;
    if ((!resumed && errno != ESRCH) || !NextStop(child, status)) return Lost(child);
    TakeOutput(child);
    passOn = 0;
    const int stop = status >> 8;
    if (stop == kExitStop) return LetGo(child.Pid);
    if (stop != kCallStop) {
      passOn = WSTOPSIG(status);
      continue;
    }
    CallEntry entry;
    if (EnteredCall(child.Pid, entry) && !watch(entry)) return LetGo(child.Pid);
  }
}

CallWatch CountingCalls(const ReadyTest& ready, const std::function<bool(long)>& atCall) {
  return [ready, atCall, counting = false, calls = 0L](const CallEntry& entry) mutable {
    if (entry.Number == SYS_futex) return true;
    if (!counting) {
      counting = ready(entry.Pid);
      return true;
    }
    return atCall(calls++);
  };
}

bool SignalAtCall(Child& child, const ReadyTest& ready, long call, int signal) {
  bool sent = false;
  FollowCalls(child, CountingCalls(ready, [&](long at) {
                if (sent) return false;  // the signal has been taken by now
                if (at < call) return true;
                sent = kill(child.Pid, signal) == 0;
                return true;
              }));
  return sent;
}

}  // namespace rostram::test
