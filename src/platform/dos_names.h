// DOS names to host paths.
//
// A backslash becomes a slash; a drive "X:" is the directory in ROSTRAM_DRIVE_X ("X:\BBS\" and
// "X:BBS\" both mean $ROSTRAM_DRIVE_X/BBS/); a name that starts with a backslash and has no drive
// is on drive C: when ROSTRAM_DRIVE_C is set, else a host path from the root; any other name is
// a host path as it stands. Each component is looked up as given and, when no entry of exactly
// that name exists, as the first entry (in byte order) whose name equals it ignoring ASCII case.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

// The host path of a DOS name, with the case of each existing component resolved. For a name
// on a drive without a mapping, the result is 3 (path not found) and, the first time in a run
// for that letter, one line goes to standard error.
DosCode HostPath(std::string_view dosName, std::string& hostPath);

// Forgets which unmapped drives were already reported (start of a run, or of a test).
void StartDosNames();

}  // namespace rostram
