// Why a file could not be opened, told in words a sysop can act on.
#pragma once

#include <string>

#include "platform/files.h"

namespace rostram {

// The meaning of `code` as an open of `name` gave it, made precise by a look at what the host
// holds there: a drive that is not mapped (and the variable to set), a directory or another
// entry that is not a regular file where a file should be, a file that is there but may not be
// read. Looks only; nothing is told on standard error.
std::string OpenFailureWords(DosName name, DosCode code);

}  // namespace rostram
