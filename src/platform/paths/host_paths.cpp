/*
 * Splits host paths and makes them absolute as text, leaving ".." and links in them unresolved;
 * the file system is asked only for the current directory and whether a directory exists.
 */
#include "platform/paths/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rostram {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  // A trailing slash leaves this part empty: "a/b/" splits into "a/b" and "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

DosCode PathError(int err, const std::string& path) {
  if (err == ENOENT && !IsDirectory(DirectoryOf(path))) return kPathNotFound;
  return DosCodeFromErrno(err);
}

std::string AbsoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  // When getcwd fails, as for a directory too long for the buffer, the path comes back still
  // relative.
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(cwd.find('\0'));
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest.empty() || rest == ".") return cwd;
  return (cwd == "/" ? "" : cwd) + "/" + rest;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a directory counts; a failed stat answers false.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace rostram
