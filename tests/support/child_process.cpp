#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace rostram::test {

namespace {

using Clock = std::chrono::steady_clock;

bool StartsWith(std::string_view entry, std::string_view prefix) {
  return entry.substr(0, prefix.size()) == prefix;
}

bool IsPreloadSetting(std::string_view entry) {
  return StartsWith(entry, "LD_PRELOAD=") || StartsWith(entry, "FAKETIME");
}

bool KeptForChildren(std::string_view entry) {
  for (std::string_view keep : {"PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=",
                                "LD_PRELOAD=", "FAKETIME", "DONT_FAKE_MONOTONIC="}) {
    if (StartsWith(entry, keep)) return true;
  }
  return false;
}

bool WithoutPreload(const ChildSetup& setup) {
  return setup.WithoutPreload || !setup.Closed.empty() || setup.OpenFileLimit != RLIM_INFINITY;
}

std::vector<std::string> EnvironmentOf(const ChildSetup& setup) {
  std::vector<std::string> environment;
  for (char** e = environ; !setup.OnlyEnv && *e != nullptr; ++e) {
    if (!KeptForChildren(*e) || (WithoutPreload(setup) && IsPreloadSetting(*e))) continue;
    std::string_view entry = *e;
    if (setup.Env.count(std::string(entry.substr(0, entry.find('='))))) continue;
    environment.emplace_back(entry);
  }
  for (const auto& [name, value] : setup.Env) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

void SetLimit(int resource, rlim_t value) {
  if (value == RLIM_INFINITY) return;
  rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) _exit(125);
}

// The program, opened before the fork: a child that becomes another user (InChild) runs it
// through this descriptor, which needs no search of the directories on its path, so a build in
// a directory only root may enter (a clone under /root, a private mktemp -d) still runs as
// that user. A relative path is the child's, from its own directory, and is left to the exec by
// path, as is one that cannot be opened (-1), whose exec then fails as it would have.
int OpenProgram(const std::string& path) {
  if (!StartsWith(path, "/")) return -1;
  return open(path.c_str(), O_PATH | O_CLOEXEC);
}

// A script run through a descriptor would need /proc to name itself to its interpreter, so
// its exec by descriptor fails (ENOENT) and it is run by its path instead.
[[noreturn]] void ExecProgram(int program, char* const* argv, char* const* envp) {
  if (program >= 0) execveat(program, "", argv, envp, AT_EMPTY_PATH);
  execve(argv[0], argv, envp);
  _exit(127);
}

// In the child, after the fork: async-signal-safe calls only.
[[noreturn]] void BecomeProgram(int program, char* const* argv, char* const* envp,
                                const std::string& cwd, int out, int err, const ChildSetup& setup) {
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  for (int fd : setup.Closed) close(fd);
  SetLimit(RLIMIT_FSIZE, setup.FileSizeLimit);
  SetLimit(RLIMIT_NOFILE, setup.OpenFileLimit);
  if (setup.InChild && !setup.InChild()) _exit(125);
  ExecProgram(program, argv, envp);
}

// Reads both pipes to their ends, whichever the child fills first (a child blocked on a full
// pipe that is not read would never end); a pipe of -1 is not there. Each pipe is closed at its
// end. False when the deadline came first (pipes still open).
bool ReadPipes(int& out, int& err, std::string& outText, std::string& errText,
               Clock::time_point deadline) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int* ends[2] = {&out, &err};
  std::string* sinks[2] = {&outText, &errText};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int wait = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    if (poll(fds, 2, wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        *ends[i] = -1;
      }
    }
  }
  return true;
}

bool Reap(Child& child, int flags) {
  if (child.Pid <= 0) return false;  // never wait4(-1): that would take any child of the test's
  pid_t got;
  while ((got = wait4(child.Pid, &child.Status, flags, &child.Usage)) < 0 && errno == EINTR) {
  }
  child.Reaped = got == child.Pid;
  return child.Reaped;
}

// Waits for the child's end; at the deadline it is killed. False when it had to be.
bool ReapBy(Child& child, Clock::time_point deadline) {
  if (child.Reaped) return true;
  if (deadline == Clock::time_point::max()) return Reap(child, 0);
  while (!Reap(child, WNOHANG)) {
    if (Clock::now() >= deadline) {
      kill(child.Pid, SIGKILL);
      Reap(child, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Clock::time_point DeadlineOf(const Child& child) {
  if (child.TimeLimit.count() <= 0) return Clock::time_point::max();
  return child.Started + child.TimeLimit;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Abandon(Child& child) {
  CloseIfOpen(child.Out);
  CloseIfOpen(child.Err);
  if (child.Pid > 0 && !child.Reaped) {
    kill(child.Pid, SIGKILL);
    Reap(child, 0);
  }
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

Child::Child(Child&& other) noexcept {
  *this = std::move(other);
}

Child& Child::operator=(Child&& other) noexcept {
  if (this == &other) return *this;
  Abandon(*this);
  Pid = std::exchange(other.Pid, -1);
  Out = std::exchange(other.Out, -1);
  Err = std::exchange(other.Err, -1);
  Pending = std::move(other.Pending);
  Started = other.Started;
  TimeLimit = other.TimeLimit;
  Reaped = std::exchange(other.Reaped, false);
  Status = other.Status;
  Usage = other.Usage;
  return *this;
}

Child::~Child() {
  Abandon(*this);
}

Child StartChild(const std::vector<std::string>& argv, const std::string& cwd,
                 const ChildSetup& setup) {
  std::vector<std::string> environment = EnvironmentOf(setup);
  std::vector<std::string> arguments = argv;
  std::vector<char*> envp = PointersTo(environment);
  std::vector<char*> args = PointersTo(arguments);

  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (setup.OutputTo == kCaptured) Pipe(out);
  if (setup.ErrorTo == kCaptured) Pipe(err);
  const int outFd = setup.OutputTo == kCaptured ? out[1] : setup.OutputTo;
  const int errFd = setup.ErrorTo == kCaptured     ? err[1]
                    : setup.ErrorTo == kWithOutput ? outFd
                                                   : setup.ErrorTo;
  int program = OpenProgram(arguments.front());
  Child child;
  child.TimeLimit = setup.TimeLimit;
  child.Started = Clock::now();
  child.Pid = fork();
  if (child.Pid == 0) BecomeProgram(program, args.data(), envp.data(), cwd, outFd, errFd, setup);
  CloseIfOpen(program);
  CloseIfOpen(out[1]);
  CloseIfOpen(err[1]);
  child.Out = out[0];
  child.Err = err[0];
  if (child.Pid < 0) {
    Abandon(child);
    throw std::runtime_error("fork");
  }
  return child;
}

std::string ReadLine(Child& child, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t nl = child.Pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = child.Pending.substr(0, nl);
      child.Pending.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || child.Out < 0) return {};
    pollfd pfd{child.Out, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = read(child.Out, buf, sizeof buf);
    if (n <= 0) return {};
    child.Pending.append(buf, static_cast<std::size_t>(n));
  }
}

bool HasEnded(Child& child) {
  return child.Reaped || Reap(child, WNOHANG);
}

ChildResult FinishChild(Child& child) {
  ChildResult r;
  if (child.Pid <= 0) return r;
  r.Output = std::move(child.Pending);
  const Clock::time_point deadline = DeadlineOf(child);
  if (!ReadPipes(child.Out, child.Err, r.Output, r.Error, deadline)) {
    kill(child.Pid, SIGKILL);
    r.TimedOut = true;
    ReadPipes(child.Out, child.Err, r.Output, r.Error, Clock::time_point::max());
  }
  if (!ReapBy(child, deadline)) r.TimedOut = true;
  r.WallSeconds = std::chrono::duration<double>(Clock::now() - child.Started).count();
  r.CpuSeconds = Seconds(child.Usage.ru_utime) + Seconds(child.Usage.ru_stime);
  r.MaxRssKb = child.Usage.ru_maxrss;
  if (WIFEXITED(child.Status)) r.ExitCode = WEXITSTATUS(child.Status);
  if (WIFSIGNALED(child.Status)) r.Signal = WTERMSIG(child.Status);
  return r;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const ChildSetup& setup) {
  Child child = StartChild(argv, cwd, setup);
  return FinishChild(child);
}

int ForkedStatus(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A stop or a failed assertion must not carry on in the child as a second test process.
    int code = 126;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int ForkedExit(const std::function<int()>& body) {
  const int status = ForkedStatus(body);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rostram::test
