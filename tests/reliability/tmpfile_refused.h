// A child that cannot make unnamed files, as on a file system without O_TMPFILE (some network
// file systems): the built program then takes its named-temporary fallback. A seccomp filter
// makes every open that asks for O_TMPFILE fail with EOPNOTSUPP, exactly what such a file
// system answers; nothing else of the program or of the host changes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "support/child_process.h"
#include "support/refused_calls.h"

namespace rostram::test {

// The flag bit of O_TMPFILE alone: O_TMPFILE also holds O_DIRECTORY, which plain opens of a
// directory use.
inline constexpr unsigned kTmpFileBit = 020000000;

// Async-signal-safe: for the child between fork and exec. False when the host has no
// seccomp filters to offer.
inline bool RefuseUnnamedFiles() {
  constexpr unsigned kRefused = SECCOMP_RET_ERRNO | EOPNOTSUPP;
  // The syscall number stays in the accumulator until an open's flags are loaded; each flags
  // test ends in one of the last two instructions.
  static sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 3, 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 0, 1),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 0, 1),
#endif
      BPF_STMT(BPF_RET | BPF_K, kRefused),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  static sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  return InstallFilter(program);
}

// Whether a child of this test can be refused unnamed files (and is refused them).
inline bool UnnamedFilesCanBeRefused() {
  return ForkedExit([] {
           if (!RefuseUnnamedFiles()) return 1;
           int fd = open(".", O_TMPFILE | O_RDWR, 0600);
           if (fd >= 0 || errno != EOPNOTSUPP) return 2;
           return open(".", O_RDONLY | O_DIRECTORY) >= 0 ? 0 : 3;  // other opens still work
         }) == 0;
}

}  // namespace rostram::test
