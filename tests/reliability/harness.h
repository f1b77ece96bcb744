// Whole-program runs for the reliability tests: a small BBS installation in a temporary
// directory, runs of the report in this process or as the built rostram, other programs (the
// node simulator) beside it, and snapshots of every file to prove that nothing was lost.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "doubles/capture_console.h"
#include "doubles/child_pipes.h"
#include "doubles/fake_clock.h"
#include "doubles/temp_dir.h"
#include "fixtures/bbs_writer.h"
#include "fixtures/report_text.h"
#include "lister/program.h"
#include "platform/files.h"

namespace rostram::reliability {

namespace fs = std::filesystem;
using fixture::ByteVector;
using fixture::IsListingLine;
using fixture::IsWholeReport;
using fixture::LineName;
using fixture::ListedFiles;
using fixture::ParseSections;
using fixture::Section;
using fixture::SectionNames;
using fixture::SplitLines;
using fixture::Undated;

inline std::string Tool(const std::string& name) {
  return std::string(ROSTRAM_TOOLS_DIR) + "/node/" + name;
}

// --- The installation ------------------------------------------------------------------------

// A BBS on drive C (Root/c) with its home at C:\SLBBS\, its data at C:\SLBBS\DATA\ and the
// run directory (where filelist.txt goes) at Root/run.
struct Bbs {
  test::TempDir Root;
  std::string DriveC = Root.Path() + "/c";
  std::string RunDir = Root.Path() + "/run";
  fixture::InstallationDescription Installation;
  fixture::InstallationLayout Layout;

  std::string Host(std::string_view dosName) const { return fixture::HostPathOf(dosName, DriveC); }
  std::string Report() const { return RunDir + "/filelist.txt"; }
  void Write() {
    fs::create_directories(RunDir);
    Layout = fixture::WriteInstallation(Installation);
  }
};

inline fixture::FileEntryDescription FileNumbered(const std::string& stem, int i) {
  fixture::FileEntryDescription f;
  char name[16];
  std::snprintf(name, sizeof name, "%s%04d.ZIP", stem.c_str(), i);
  f.FileName = name;
  f.Description = "File number " + std::to_string(i) + " of " + stem;
  f.Size = 8 * i + i % 8;
  f.Date = {98, static_cast<std::uint8_t>(1 + i % 12), static_cast<std::uint8_t>(1 + i % 28)};
  f.Downloads = i % 50;
  return f;
}

inline fixture::DirectoryInstall Directory(const std::string& name, int files,
                                           fixture::Shape shape = fixture::Shape::Random) {
  fixture::DirectoryInstall d;
  d.Area.Name = name;
  d.Area.Path = "C:\\FILES\\" + name + "\\";
  d.Area.Description = "The " + name + " directory";
  d.Tree.Tree.Kind = shape;
  for (int i = 1; i <= files; ++i) d.Tree.Files.push_back(FileNumbered(name.substr(0, 4), i));
  return d;
}

// Three directories (GAMES, TEXTS, UTILS) of a few files each, `nodes` nodes.
inline void StandardInstallation(Bbs& bbs, int nodes = 1, int filesPerDirectory = 12) {
  bbs.Installation.DriveC = bbs.DriveC;
  bbs.Installation.Config.Nodes = static_cast<std::int16_t>(nodes);
  bbs.Installation.Directories = {Directory("UTILS", filesPerDirectory),
                                  Directory("GAMES", filesPerDirectory),
                                  Directory("TEXTS", filesPerDirectory)};
  bbs.Installation.ListShape.Kind = fixture::Shape::Inserted;
}

// --- Runs in this process --------------------------------------------------------------------

struct RunResult {
  int ExitCode = -1;
  std::string Console;
};

// Runs `rostram GO` in the run directory with the given file service (the POSIX one when
// null), a captured console and a fake clock, as main does.
inline RunResult RunInProcess(const Bbs& bbs, FileService* files = nullptr) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_C", bbs.DriveC.c_str());
  test::ScopedEnv home("ZIVAV", "C:\\SLBBS\\");
  test::ScopedChdir cd(bbs.RunDir);
  test::CaptureConsole console;
  FakeClock clock;
  SetFileService(files);
  RunResult r;
  r.ExitCode = RunProgram({"GO"});
  SetFileService(nullptr);
  r.Console = console.Text();
  return r;
}

// --- Other processes -------------------------------------------------------------------------

struct Process {
  pid_t Pid = -1;
  int Out = -1;  // standard output, and standard error unless it has a pipe of its own
  int Err = -1;  // standard error, when ChildSetup::SeparateError
  std::string Pending;
};

struct Finished {
  int ExitCode = -1;
  int Signal = 0;
  std::string Output;
  std::string Error;       // standard error, when it had a pipe of its own
  double CpuSeconds = 0;   // user and system time of the process
  double WallSeconds = 0;  // from Start to Finish
};

inline std::chrono::steady_clock::time_point& StartTimeOf(const Process& p) {
  static std::map<pid_t, std::chrono::steady_clock::time_point> starts;
  return starts[p.Pid];
}

// What the child does to itself between fork and exec, after its output is in place.
struct ChildSetup {
  std::vector<int> Closed;               // descriptors left closed for the program
  rlim_t FileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE, in bytes
  rlim_t OpenFileLimit = RLIM_INFINITY;  // RLIMIT_NOFILE: descriptors (use WithoutPreload)
  // LD_PRELOAD and FAKETIME* left out of the environment: libfaketime holds a descriptor of
  // its own from before main, which a test of descriptors or limits must not count on.
  bool WithoutPreload = false;
  bool (*InChild)() = nullptr;  // async-signal-safe; false ends the child with 125
  bool SeparateError = false;   // standard error on a pipe of its own (Finished::Error)
};

// A user and group of no account, for the runs that must not be root's to meet permissions.
inline constexpr uid_t kSysop = 4343;
inline constexpr gid_t kSysopGroup = 4344;

// In the child, before exec: the sysop's user and group alone.
inline bool BecomeSysop() {
  return setgroups(0, nullptr) == 0 && setgid(kSysopGroup) == 0 && setuid(kSysop) == 0;
}

// Every file of the installation made the sysop's, and a child that runs as the sysop, so it
// meets only the permissions a test takes away. A test not run as root is the sysop itself.
inline ChildSetup AsSysop(const Bbs& bbs) {
  ChildSetup setup;
  if (geteuid() != 0) return setup;
  if (lchown(bbs.Root.Path().c_str(), kSysop, kSysopGroup) != 0) std::abort();
  for (const auto& e : std::filesystem::recursive_directory_iterator(bbs.Root.Path())) {
    if (lchown(e.path().c_str(), kSysop, kSysopGroup) != 0) std::abort();
  }
  setup.InChild = BecomeSysop;
  return setup;
}

inline bool IsPreloadSetting(const std::string& entry) {
  return entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("FAKETIME", 0) == 0;
}

inline void PrepareChild(const ChildSetup& setup) {
  for (int fd : setup.Closed) close(fd);
  if (setup.FileSizeLimit != RLIM_INFINITY) {
    rlimit limit{setup.FileSizeLimit, setup.FileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (setup.OpenFileLimit != RLIM_INFINITY) {
    rlimit limit{setup.OpenFileLimit, setup.OpenFileLimit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
  }
  if (setup.InChild != nullptr && !setup.InChild()) _exit(125);
}

// Everything the child needs is built before the fork: a test may run threads beside it, and
// after a fork only async-signal-safe calls are allowed.
inline Process Start(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::string>& env = {}, const ChildSetup& setup = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (setup.WithoutPreload && IsPreloadSetting(entry)) continue;
    bool replaced = false;
    for (const std::string& x : env) {
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFds[2];
  int errFds[2] = {-1, -1};
  if (pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
  if (setup.SeparateError && pipe2(errFds, O_CLOEXEC) != 0) std::abort();
  Process p;
  p.Pid = fork();
  if (p.Pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(setup.SeparateError ? errFds[1] : pipeFds[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    PrepareChild(setup);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  p.Out = pipeFds[0];
  if (setup.SeparateError) {
    close(errFds[1]);
    p.Err = errFds[0];
  }
  StartTimeOf(p) = std::chrono::steady_clock::now();
  return p;
}

// The next line of the process's output (without its end), or "" after timeoutMs or at its end.
inline std::string ReadLine(Process& p, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t nl = p.Pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = p.Pending.substr(0, nl);
      p.Pending.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd pfd{p.Out, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = read(p.Out, buf, sizeof buf);
    if (n <= 0) return {};
    p.Pending.append(buf, static_cast<std::size_t>(n));
  }
}

inline Finished Finish(Process& p) {
  Finished f;
  f.Output = p.Pending;
  test::ReadPipesToEnds(p.Out, p.Err, f.Output, f.Error);
  int status = 0;
  rusage usage{};
  while (wait4(p.Pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  f.WallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - StartTimeOf(p)).count();
  f.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
  if (WIFEXITED(status)) f.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) f.Signal = WTERMSIG(status);
  return f;
}

inline std::vector<std::string> RostramEnv(const Bbs& bbs) {
  return {"ROSTRAM_DRIVE_C=" + bbs.DriveC, "ZIVAV=C:\\SLBBS\\"};
}

inline Process StartRostram(const Bbs& bbs, const ChildSetup& setup = {}) {
  return Start({ROSTRAM_BIN, "GO"}, bbs.RunDir, RostramEnv(bbs), setup);
}

inline Finished RunRostram(const Bbs& bbs, const ChildSetup& setup = {}) {
  Process p = StartRostram(bbs, setup);
  return Finish(p);
}

// --- Files on disk ---------------------------------------------------------------------------

struct FileState {
  ByteVector Bytes;
  timespec Modified{};
  bool operator==(const FileState& o) const { return Bytes == o.Bytes; }
};

// Every regular file under root, by path relative to root.
using Snapshot = std::map<std::string, FileState>;

inline Snapshot TakeSnapshot(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    s[fs::relative(e.path(), root).string()] =
        FileState{fixture::ReadWholeFile<ByteVector>(e.path().string()), st.st_mtim};
  }
  return s;
}

// Puts every file back as it was, modification times included, and removes what is new.
inline void RestoreSnapshot(const std::string& root, const Snapshot& s) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !s.count(fs::relative(e.path(), root).string()))
      fs::remove(e.path());
  }
  for (const auto& [name, state] : s) {
    std::string path = root + "/" + name;
    fixture::WriteWholeFile(path, state.Bytes);
    timespec times[2] = {state.Modified, state.Modified};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// The end of a long text, for failure messages.
inline std::string Tail(const std::string& text, std::size_t n = 600) {
  return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

}  // namespace rostram::reliability
