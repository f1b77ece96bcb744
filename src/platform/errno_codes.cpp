// The one place where a host failure (errno) becomes a DOS code, and where a DOS code becomes
// words for a sysop.
#include <cerrno>
#include <string>

#include "platform/files.h"

namespace rostram {

// Host failures that DOS has no number for keep a stable code of our own above 150, so an
// error line always tells a maintainer the same thing for the same cause.
namespace {

struct ErrnoCode {
  int Errno;
  DosCode Code;
  const char* Words;  // of a code of our own; the DOS codes have theirs below
};

constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound, nullptr},
    {ENOTDIR, kPathNotFound, nullptr},
    {EMFILE, kTooManyOpenFiles, nullptr},
    {ENFILE, kTooManyOpenFiles, nullptr},
    {EACCES, kAccessDenied, nullptr},
    {EPERM, kAccessDenied, nullptr},
    {EROFS, kAccessDenied, nullptr},
    {EISDIR, kAccessDenied, nullptr},
    {EBADF, kInvalidHandle, nullptr},
    {ENOLCK, kShareBufferOverflow, nullptr},
    {ENOSPC, kShortWrite, nullptr},
    {EDQUOT, kShortWrite, nullptr},
    {EFBIG, kShortWrite, nullptr},
    {ELOOP, 151, "too many symbolic links"},
    {ENAMETOOLONG, 152, "name too long for the host"},
    {EIO, 153, "device or medium failure"},
    {EINVAL, 154, "the host refused an argument"},
    {EEXIST, 155, "a name that had to be new exists"},
    {EBUSY, 156, "device or file busy"},
    {ETXTBSY, 156, nullptr},
    {EXDEV, 157, "a rename or link across file systems"},
    {ENOMEM, 158, "the kernel ran out of memory"},
    {EPIPE, 159, "broken pipe: the reader went away"},
    {EOVERFLOW, 160, "a size or position beyond what the host call can hold"},
    {ENXIO, 161, "no such device"},
    {ENODEV, 161, nullptr},
    {EOPNOTSUPP, 162, "the file system cannot do this"},
    {ESPIPE, 163, "a pipe or socket where a file was expected"},
    {EAGAIN, 164, "it would have to wait"},
    {ESTALE, 165, "a network file handle went stale"},
};

constexpr DosCode kOtherHostFailure = 199;  // any errno not listed above

struct CodeWords {
  DosCode Code;
  const char* Words;
};

constexpr CodeWords kDosCodeWords[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kNoMoreFiles, "no more files"},
    {kLockViolation, "locked by another program"},
    {kShareBufferOverflow, "no lock could be had (lock table full)"},
    {kFileExists, "the file exists"},
    {kShortRead, "the file ends before the data it should hold"},
    {kShortWrite, "no space left on device"},
    {kFileNotOpen, "file not open"},
    {kOtherHostFailure, "a host failure of another kind"},
};

}  // namespace

DosCode DosCodeFromErrno(int err) {
  for (const auto& e : kErrnoCodes) {
    if (e.Errno == err) return e.Code;
  }
  return kOtherHostFailure;
}

std::string DosCodeWords(DosCode code) {
  for (const auto& w : kDosCodeWords) {
    if (w.Code == code) return w.Words;
  }
  for (const auto& e : kErrnoCodes) {
    if (e.Code == code && e.Words != nullptr) return e.Words;
  }
  return "error code " + std::to_string(code);
}

}  // namespace rostram
