// Running the built programs in a scratch directory and looking at what they left behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/child_pipes.h"

namespace rostram::e2e {

struct RunResult {
  int ExitCode = -1;  // -1 when the program did not end normally (a signal)
  std::string Out;
  std::string Err;
  long MaxRssKb = 0;  // peak resident memory of the program
};

using Environment = std::map<std::string, std::string>;

// What a child keeps of the caller's environment: PATH, the sanitizers' settings and, when the
// suite runs under faketime, its preload and settings, so that the child's clock shows the
// same day as the test's.
inline bool KeptForChildren(std::string_view entry) {
  for (std::string_view keep : {"PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=",
                                "LD_PRELOAD=", "FAKETIME", "DONT_FAKE_MONOTONIC="}) {
    if (entry.substr(0, keep.size()) == keep) return true;
  }
  return false;
}

// Runs argv[0] with the given arguments in `cwd`, with a clean environment: what
// KeptForChildren keeps and `env`, nothing else (no ZIVAV or drive mapping of the caller's).
// Its standard output is `outFd` when one is given (Out stays empty), else a pipe read into Out.
inline RunResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd,
                            const Environment& env, int outFd = -1) {
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    if (KeptForChildren(*e)) envText.emplace_back(*e);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(outFd >= 0 ? outFd : out[1], 1);
    dup2(err[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  RunResult r;
  test::ReadPipesToEnds(out[0], err[0], r.Out, r.Err);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.MaxRssKb = usage.ru_maxrss;
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Every entry under `root` (files, links and directories), as paths relative to it, sorted.
inline void ListEntries(const std::string& root, const std::string& prefix,
                        std::vector<std::string>& out) {
  DIR* d = opendir((root + "/" + prefix).c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (lstat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      ListEntries(root, rel, out);
    } else {
      out.push_back(rel);
    }
  }
  closedir(d);
}

inline std::vector<std::string> EntriesUnder(const std::string& root) {
  std::vector<std::string> out;
  ListEntries(root, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// The local date as the program takes it, month/day/year.
inline std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" +
         std::to_string(tm.tm_year + 1900);
}

}  // namespace rostram::e2e
