// Where a DOS name leads on the host, and why a file there could not be had, as standard error
// tells a sysop: the DOS name beside the host path, and the reason in words.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

struct HostMapping {
  std::string Path;  // absolute host path; empty when the name reaches no host file
  // Why it reaches none ("drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory");
  // empty when it does.
  std::string Problem;
};

// The host path of a DOS name by the rules of its origin, made absolute. Looks only: an
// unmapped drive is not told on standard error here.
HostMapping HostMappingOf(DosName name);

// "C:\SLBBS\CONFIG.SL2 (/srv/dos/c/SLBBS/CONFIG.SL2)"; the DOS name alone when it reaches no
// host file.
std::string NameWithHostPath(std::string_view dosName, const HostMapping& mapping);

// Why a service answered `code` for the file `mapping` leads to, in words. What stands there tells
// more than the code where it can ("is a directory", "is not a regular file", "permission
// denied", "read-only file system", "no directory /srv/dos/c/BBS"); otherwise the code's
// words (DosCodeText).
std::string RefusalReason(DosCode code, const HostMapping& mapping);

}  // namespace rostram
