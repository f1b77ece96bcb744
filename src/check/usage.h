// rostram-check's command line, in the manner of GNU programs: no operands, --help and
// --version.
#pragma once

#include <string_view>
#include <vector>

namespace rostram {

// The exit status of a command line that is not understood.
inline constexpr int kUsageError = 3;

// True when the command line is answered here (--help, --version, or an error), with the exit
// status in `code`; false when the check is to run.
bool AnswerCommandLine(const std::vector<std::string_view>& arguments, int& code);

}  // namespace rostram
