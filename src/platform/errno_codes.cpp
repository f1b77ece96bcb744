// The one place where a host failure (errno) becomes a DOS code.
#include <cerrno>

#include "platform/files.h"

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

}  // namespace

DosCode DosCodeFromErrno(int err) {
  for (const auto& e : kErrnoCodes) {
    if (e.Errno == err) return e.Code;
  }
  return kOtherHostFailure;
}

}  // namespace rostram
