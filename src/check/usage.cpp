/*
 * Answers the command lines that start no check: help and version go to standard output, mistakes
 * to standard error. AnswerCommandLine tells main whether to leave at once with the code it set or
 * to go on to the check.
 */
#include "check/usage.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace rostram {

namespace {

constexpr const char* kHelp =
    "Usage: rostram-check [OPTION]\n"
    "Tell what 'rostram GO' would do if it were run here, in this directory and with this\n"
    "environment (ZIVAV, ROSTRAM_DRIVE_X), and change nothing: every file is only read, and no\n"
    "node is waited for. One finding a line, then the verdict.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  a run would make the list, with nothing left out and nothing to mend\n"
    " 1  a run would make the list, but leave areas out, meet damage or have something to\n"
    "    mend, or a node held a file the check did not wait for\n"
    " 2  a run would fail: no list, or the previous one kept\n"
    " 64 the command line was not understood\n"
    "\n"
    "Full documentation: man rostram-check\n";

constexpr const char* kVersion =
    "rostram-check (rostram) " ROSTRAM_VERSION
    "\n"
    "The setup checker of rostram, the file list maker of a Searchlight BBS.\n";

void Put(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

bool AnswerCommandLine(const std::vector<std::string_view>& arguments, int& code) {
  // The code is left untouched here, since the caller uses it only when the answer is true.
  if (arguments.empty()) return false;
  const std::string first(arguments.front());
  code = 0;
  // An option counts only when it stands alone: "--help now" is an error, not a request for help.
  if (arguments.size() == 1 && first == "--help") {
    Put(stdout, kHelp);
  } else if (arguments.size() == 1 && first == "--version") {
    Put(stdout, kVersion);
  } else {
    // A single argument that starts with "-" is called an option. In every other case the last
    // argument is blamed, so "--help now" complains of "now".
    const std::string what = first.rfind("-", 0) == 0 && arguments.size() == 1
                                 ? "unrecognized option '" + ShownText(first) + "'"
                                 : "extra operand '" + ShownText(arguments.back()) + "'";
    Put(stderr, "rostram-check: " + what + "\nTry 'rostram-check --help' for more information.\n");
    code = kUsageError;
  }
  return true;
}

}  // namespace rostram
