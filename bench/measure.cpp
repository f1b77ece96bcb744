// Measuring helper of bench/run; not part of rostram.
//
//   measure run OUT -- PROGRAM ARGS...   runs PROGRAM (standard output to /dev/null) and writes
//                                         "wall user sys maxrss_kb exit" to OUT, seconds to the
//                                         microsecond, taken from wait4() of that one child
//   measure raw OUT BYTES FILE...         reads every FILE once, front to back, in 64 KB pieces,
//                                         then writes a fresh file OUT of BYTES bytes in 64 KB
//                                         pieces, with no sync; prints "read write" seconds
//
// The raw mode is the floor under any lister: every byte of the data read once, sequentially,
// in the pieces that read fastest here (1 MB pieces are two to three times slower), and the
// list written once, with no parsing at all. It does not sync: what a sync costs depends on the
// disk, not on the lister, and bench/run shows rostram's own sync in a column of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "page_aligned.h"

namespace {

constexpr std::size_t kChunk = 64 << 10;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

int Fail(const char* what, const char* name) {
  std::fprintf(stderr, "measure: %s %s: %s\n", what, name, std::strerror(errno));
  return 2;
}

int Run(const char* out, char** argv) {
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) return Fail("fork", argv[0]);
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return Fail("wait for", argv[0]);
  double wall = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* f = std::fopen(out, "w");
  if (f == nullptr) return Fail("write", out);
  std::fprintf(f, "%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
               usage.ru_maxrss, code);
  std::fclose(f);
  return code;
}

int Raw(const char* out, long long bytes, int count, char** names) {
  std::vector<char, PageAligned<char>> buffer(kChunk);
  double start = Now();
  for (int i = 0; i < count; ++i) {
    int fd = open(names[i], O_RDONLY);
    if (fd < 0) return Fail("open", names[i]);
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
    }
    if (n < 0) return Fail("read", names[i]);
    close(fd);
  }
  double read_done = Now();
  std::memset(buffer.data(), ' ', buffer.size());
  int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Fail("create", out);
  for (long long left = bytes; left > 0;) {
    std::size_t piece =
        left < static_cast<long long>(kChunk) ? static_cast<std::size_t>(left) : kChunk;
    ssize_t n = write(fd, buffer.data(), piece);
    if (n <= 0) return Fail("write", out);
    left -= n;
  }
  double write_done = Now();
  close(fd);
  std::printf("%.6f %.6f\n", read_done - start, write_done - read_done);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[3], "--") == 0) {
    return Run(argv[2], argv + 4);
  }
  if (argc >= 4 && std::strcmp(argv[1], "raw") == 0) {
    return Raw(argv[2], std::atoll(argv[3]), argc - 4, argv + 4);
  }
  std::fprintf(stderr,
               "usage: measure run OUT -- PROGRAM ARGS... | measure raw OUT BYTES FILE...\n");
  return 2;
}
