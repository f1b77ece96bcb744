#include "platform/host_mapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_names.h"
#include "platform/paths/host_paths.h"
#include "platform/posix/host_opens.h"

namespace rostram {

namespace {

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A missing entry: the file itself, a link that leads nowhere, or the first directory of the
// path that is not there.
std::string MissingReason(const std::string& path) {
  if (Exists(path)) return "is a symbolic link that leads nowhere";
  std::string missing = path;
  for (std::string up = ParentOf(path); up != missing && !Exists(up); up = ParentOf(up)) {
    missing = up;
  }
  return missing == path ? std::string(DosCodeText(kFileNotFound)) : "no directory " + missing;
}

// A regular file that was refused: what a read and write open of it would meet.
std::string DeniedReason(const std::string& path, DosCode code) {
  if (access(path.c_str(), R_OK | W_OK) == 0) return std::string(DosCodeText(code));
  if (errno == EROFS) return "read-only file system";
  if (errno == EACCES || errno == EPERM) return "permission denied";
  return std::string(DosCodeText(DosCodeFromErrno(errno)));
}

}  // namespace

// The only name HostPath cannot map is one on a drive without a directory.
HostMapping HostMappingOf(DosName name) {
  HostMapping mapping;
  if (auto letter = UnmappedDrive(name)) {
    mapping.Problem = UnmappedDriveWords(*letter);
    return mapping;
  }
  std::string path;
  if (HostPath(name, path) == kDosOk) mapping.Path = AbsoluteHostPath(path);
  return mapping;
}

std::string NameWithHostPath(std::string_view dosName, const HostMapping& mapping) {
  std::string text(dosName);
  if (!mapping.Path.empty()) text += " (" + mapping.Path + ")";
  return text;
}

// A read refused for another user's link says so first: nothing behind that link is any of his
// business, not even what is missing there.
std::string RefusalReason(DosCode code, const HostMapping& mapping) {
  if (mapping.Path.empty()) return mapping.Problem;
  if (code == kAccessDenied) {
    if (std::string words = LinkRefusalOf(mapping.Path); !words.empty()) return words;
  }
  struct stat st;
  if (stat(mapping.Path.c_str(), &st) != 0) {
    if (errno == ENOENT) return MissingReason(mapping.Path);
    if (errno == ENOTDIR) return "a directory of the path is a file";
    return std::string(DosCodeText(DosCodeFromErrno(errno)));
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (code == kAccessDenied) return DeniedReason(mapping.Path, code);
  return std::string(DosCodeText(code));
}

}  // namespace rostram
