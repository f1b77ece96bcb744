// rostram-check's command line, in the manner of GNU programs: no operands, --help and
// --version.
#pragma once

#include <string_view>
#include <vector>

#include "platform/stop.h"

namespace rostram {

// True when the command line is answered here (--help, --version, or an error, kUsageError),
// with the exit status in `code`; false when the check is to run.
bool AnswerCommandLine(const std::vector<std::string_view>& arguments, int& code);

}  // namespace rostram
