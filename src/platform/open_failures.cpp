/*
 * Turns a failed open into words, asking in turn about the drive, the code and, for kAccessDenied
 * alone, the entry on the host.
 */
#include "platform/open_failures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_names.h"

namespace rostram {

namespace {

std::string NotAFileWords(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return DosCodeWords(kAccessDenied);
  if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  // AT_EACCESS tests with the effective ids, as open does; without it the real ids would count.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return "permission denied";
  return DosCodeWords(kAccessDenied);
}

}  // namespace

std::string OpenFailureWords(DosName name, DosCode code) {
  // Comes first because an unmapped drive has no host path to look at.
  if (auto letter = UnmappedDrive(name)) return UnmappedDriveWords(*letter);
  if (code == kPathNotFound) return "a directory on its way is missing";
  if (code != kAccessDenied) return DosCodeWords(code);
  std::string path;
  if (HostPath(name, path) != kDosOk) return DosCodeWords(code);
  return NotAFileWords(path);
}

}  // namespace rostram
