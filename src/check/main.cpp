#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/usage.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

// rostram-check [--help | --version]: its command line is its own, not rostram's.
int main(int argc, char** argv) {
  if (int code = rostram::OpenClosedStandardDescriptors(); code != 0) return 2;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (int code = 0; rostram::AnswerCommandLine(arguments, code)) return code;
  rostram::CatchStopSignals();
  return rostram::RunCheck();
}
