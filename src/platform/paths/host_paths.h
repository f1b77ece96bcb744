// Small helpers on host paths shared by the POSIX file services.
#pragma once

#include <string>

#include "platform/files.h"

namespace rostram {

// The directory part of a host path ("." for a bare name, "/" at the root) and the last part.
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// The DOS code of a failure on `path`: ENOENT means "file not found" only when the directory it
// should be in exists, else "path not found".
DosCode PathError(int err, const std::string& path);

bool IsDirectory(const std::string& path);

// A host path made absolute from the current directory: "x" and "./x" are "/cwd/x", "." is
// "/cwd".
std::string AbsoluteHostPath(const std::string& path);

}  // namespace rostram
