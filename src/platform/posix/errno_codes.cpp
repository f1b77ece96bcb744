// The one place where a host failure (errno) becomes a DOS code, and where a code becomes the
// words that standard error gives for it.
#include <cerrno>
#include <string_view>

#include "platform/files.h"
#include "platform/stop.h"

namespace rostram {

// Host failures that DOS has no number for keep a stable code of our own above 150, so an
// error line always tells a maintainer the same thing for the same cause.
namespace {

struct ErrnoCode {
  int Errno;
  DosCode Code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EBADF, kInvalidHandle},
    {ENOLCK, kShareBufferOverflow},
    {ENOSPC, kShortWrite},
    {EDQUOT, kShortWrite},
    {EFBIG, kShortWrite},
    {ELOOP, 151},         // too many symbolic links
    {ENAMETOOLONG, 152},  // name too long for the host
    {EIO, 153},           // device or medium failure
    {EINVAL, 154},        // the host refused an argument
    {EEXIST, 155},        // a name that had to be new exists
    {EBUSY, 156},         // busy device or mount point
    {ETXTBSY, 156},
    {EXDEV, 157},      // a rename or link across file systems
    {ENOMEM, 158},     // the kernel ran out of memory
    {EPIPE, 159},      // the reader of a pipe went away
    {EOVERFLOW, 160},  // a size or position beyond what the host call can hold
    {ENXIO, 161},      // no such device
    {ENODEV, 161},
    {EOPNOTSUPP, 162},  // the file system cannot do this
    {ESPIPE, 163},      // a pipe or socket where a file was expected
    {EAGAIN, 164},      // would have to wait
    {ESTALE, 165},      // a network file handle went stale
};

constexpr DosCode kOtherHostFailure = 199;  // any errno not listed above

struct CodeText {
  DosCode Code;
  std::string_view Text;
};

// A DOS code may gather several host failures (5 is a missing permission, a read-only file
// system, a directory or a device), so its words name them all; each code of our own stands
// for one failure and says it as the host does.
constexpr CodeText kCodeTexts[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound,
     "path not found (a directory of the name is missing, or its drive is not mapped)"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied,
     "access denied (no permission, a read-only file system, or not a regular file)"},
    {kInvalidHandle, "invalid file handle"},
    {kNoMoreFiles, "no more files"},
    {kLockViolation, "locked by another process"},
    {kShareBufferOverflow, "no lock left (the lock table is full)"},
    {kShortRead, "short read (the file ends before the data it should hold)"},
    {kShortWrite, "no space left on device (or a quota or a file-size limit reached)"},
    {kFileNotOpen, "file not open"},
    {kFileExists, "a file of that name exists already"},
    {151, "too many levels of symbolic links"},
    {152, "file name too long"},
    {153, "input/output error of the device or medium"},
    {154, "invalid argument"},
    {155, "file exists"},
    {156, "device or resource busy"},
    {157, "link or rename across file systems"},
    {158, "out of kernel memory"},
    {159, "broken pipe (the reader went away)"},
    {160, "value too large for the host call"},
    {161, "no such device"},
    {162, "operation not supported by the file system"},
    {163, "illegal seek (a pipe or socket where a file was expected)"},
    {164, "resource temporarily unavailable"},
    {165, "stale file handle"},
    {kOtherHostFailure, "other host failure"},
    {kHeapOverflow, "out of memory (heap exhausted)"},
};

}  // namespace

DosCode DosCodeFromErrno(int err) {
  for (const auto& e : kErrnoCodes) {
    if (e.Errno == err) return e.Code;
  }
  return kOtherHostFailure;
}

std::string_view DosCodeText(DosCode code) {
  for (const auto& c : kCodeTexts) {
    if (c.Code == code) return c.Text;
  }
  return "unknown error";
}

}  // namespace rostram
